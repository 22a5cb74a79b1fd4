#pragma once

#include <QString>

namespace vantyr::testing {

// What tests of the program's own files put where such a file belongs: things that are no
// regular file, made for real, and found again where the program set them aside.
class UnfitFiles {
public:
    enum class Kind {
        fifo,
        folder,
        // Read only: a write through it would replace the machine's own device.
        linkToSystemZero,
        // A device of the test's own (making one needs root).
        linkToDevice,
        linkToFifo,
    };
    // Makes the device and the FIFO that links lead to in `folder`.
    explicit UnfitFiles(const QString& folder);

    // Whether there is a device of the test's own to link to; a test skips linkToDevice without.
    bool haveDevice() const { return m_haveDevice; }
    // Makes a thing of `kind` at `path`; false where the system does not permit it.
    bool make(Kind kind, const QString& path) const;
    // Whether `path` is the thing `make` made (a link: one to the same place), and what a link
    // leads to is still as it was.
    bool isMade(Kind kind, const QString& path) const;
    // Removes what was set aside at `path`, a folder included.
    static void remove(const QString& path);

private:
    QString m_device;
    QString m_fifo;
    bool m_haveDevice = false;
};

} // namespace vantyr::testing
