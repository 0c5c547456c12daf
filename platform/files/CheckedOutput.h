#pragma once

#include <QByteArray>

#include <cstdio>
#include <string>

namespace platform {

// A command's answer on standard output, every write and the last flush checked: an answer lost
// to a full disk, a full device or a failing file system makes the command fail, where it would
// otherwise end as a success with part of its output missing.
class CheckedOutput {
public:
    explicit CheckedOutput(std::FILE* stream) : stream(stream) {}

    // Writes `bytes` and flushes them, so that a reader sees each record whole as soon as it is
    // made. False when this write or an earlier one failed; after a failure nothing more is
    // written.
    bool print(const QByteArray& bytes);

    // The end of the answer: flushes what is left and closes a copy of the descriptor, which
    // is where a file system that stores the data later (NFS) tells what it could not store.
    // False when this or any earlier write failed. Standard output itself stays open.
    bool finish();

    // The system's reason for the first failure ("No space left on device"); empty while none.
    const std::string& problem() const { return reason; }

private:
    bool failed(int error);

    std::FILE* stream;
    std::string reason;
};

}  // namespace platform
