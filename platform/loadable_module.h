#pragma once
// A shared library the program loads while it runs (dlopen), and where the
// program looks for its own modules.
//
// The program's modules (Lexipack.so, Corvane.so) are looked for in the
// folder named by CALVORA_MODULE_DIR when it is set, else in the program's
// folder, else in ../lib/calvora beside it (the installed layout). Only a
// regular file of the exact name is taken.

#include <memory>
#include <string>

class LoadableModule {
  public:
    // Loads the library at `path` (all symbols bound now, kept to itself,
    // and never unmapped: closing it only drops this handle);
    // null and the loader's reason in `error` when it cannot be loaded.
    static std::unique_ptr<LoadableModule> Open(const std::string& path, std::string* error);
    ~LoadableModule();
    LoadableModule(const LoadableModule&) = delete;
    LoadableModule& operator=(const LoadableModule&) = delete;

    // The address of an exported symbol; null when the library has none.
    void* Symbol(const char* name) const;
    const std::string& GetPath() const { return m_path; }

  private:
    LoadableModule(void* handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    void* m_handle;
    std::string m_path;
};

// The full path of the program's module `fileName`, searched as above from
// the folder of the program; empty when it is in none of the places.
std::string FindProgramModule(const std::string& fileName, const std::string& programFolder);
