#pragma once
// Helpers shared by the model file's reader and writer (defined in
// model/model_file_reader.cpp).

#include <cstdint>

class CFile;

namespace ModelSpace {

class CModelDocImpl;

namespace ModelFileDetail {

// Shows the status message `messageId` with the file's title; an empty
// resource text falls back to a plain English one.
void ShowStatus(int messageId, const CFile& file);
void ClearStatus();
// Shows a message box (ModelFileHooks::showMessage) or writes the text to
// standard error.
void ShowMessage(int messageId);
// The mesh nodes the file stores: vertices with FlagFixedNode, the entries
// of the edges with FlagOwnNodes, and the interior nodes of every area mesh.
int32_t CountStoredMeshNodes(const CModelDocImpl& doc);

// Clears the status line when it goes out of scope.
struct StatusScope {
    StatusScope(int messageId, const CFile& file) { ShowStatus(messageId, file); }
    ~StatusScope() { ClearStatus(); }
    StatusScope(const StatusScope&) = delete;
    StatusScope& operator=(const StatusScope&) = delete;
};

}  // namespace ModelFileDetail
}  // namespace ModelSpace
