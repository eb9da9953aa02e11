#pragma once
// CDocManager: the application's list of document templates and the
// operations over all of them (open a file with the template that fits,
// find an open document by path, save or close every document).
//
// The manager owns its templates; the documents own themselves (see
// platform/document.h). Paths compare without regard to the case of ASCII
// letters (SameDocumentPath).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CDocTemplate;
class CDocument;

class CDocManager {
  public:
    CDocManager();
    // Closes every document still open, then destroys the templates.
    virtual ~CDocManager();

    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    // Takes the template and answers it.
    CDocTemplate* AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    std::size_t GetTemplateCount() const { return m_templateList.size(); }
    CDocTemplate* GetTemplate(std::size_t index) const;

    // Opens `path`: the document already open under that path (its first
    // frame activated) when there is one, otherwise a new document of the
    // template that fits best (MatchDocType; the first of equal ones).
    // Null on failure, reported (message AFX_IDP_FAILED_TO_OPEN_DOC when no
    // template takes the file).
    virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);

    // The open document of any template whose path equals `path`, case
    // ignored; null when none.
    CDocument* FindOpenDocument(const std::string& path) const;

    std::size_t GetOpenDocumentCount() const;
    // Every open document, template by template in template order.
    std::vector<CDocument*> GetOpenDocuments() const;

    // Asks every modified document whether to save it; false as soon as one
    // cancels.
    virtual bool SaveAllModified();
    // Closes every document of every template.
    virtual void CloseAllDocuments(bool endSession);

  private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templateList;
};
