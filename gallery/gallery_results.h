#pragma once
// What the result windows' gallery pages share: an example's results opened
// from a copy of its folder, and the services a solve and a results
// document need.

#include <filesystem>
#include <memory>
#include <string>

class CProblemDoc;

namespace ShowSpace {
class ShowDoc;
}  // namespace ShowSpace

// The results of examples/<name>, copied into `work` and solved again when
// they are not current.
class OpenedExample {
  public:
    OpenedExample(const std::filesystem::path& work, const std::string& name);
    ~OpenedExample();
    OpenedExample(const OpenedExample&) = delete;
    OpenedExample& operator=(const OpenedExample&) = delete;

    // Null when it could not be opened (Error() tells why).
    ShowSpace::ShowDoc* Doc() const { return m_doc.get(); }
    const std::string& Error() const { return m_error; }

  private:
    CProblemDoc* m_problem = nullptr;
    std::unique_ptr<ShowSpace::ShowDoc> m_doc;
    std::string m_error;
};

// The mesher, label kinds, scalar solvers and post-solve stage, and the
// results document's layer steps.
void InstallResultServices();
