// A folder that stops answering, as one on a mount whose server hangs: every look at it through
// FolderLooks waits until the test lets it answer again (or the object goes), on the worker that
// looks; every other folder answers.
#pragma once

#include <QString>
#include <memory>

namespace vantyr::testing {

class UnansweringFolder {
public:
    explicit UnansweringFolder(const QString& path);
    ~UnansweringFolder();
    UnansweringFolder(const UnansweringFolder&) = delete;
    UnansweringFolder& operator=(const UnansweringFolder&) = delete;

    // The looks that waited go on, and later ones answer at once.
    void answerAgain();
    // The looks at the folder that have begun, answered or not.
    int looks() const;

private:
    struct Gate;
    std::shared_ptr<Gate> m_gate;
};

} // namespace vantyr::testing
