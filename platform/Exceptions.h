#pragma once
// The error types that commands, start-up and close handlers raise. Every one that a
// handler lets go reaches the application's default error handler (Application), which
// shows its message. Messages are UTF-8.

#include <stdexcept>
#include <string>

namespace zelto {

// Base of the program's own errors: a message for the user and nothing else.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// A file that could not be opened for reading.
// Message: Cannot open file "<full path>". <system reason>
class FileOpenError : public Exception {
public:
    // path: as the caller named it; it is made absolute against the working folder.
    // errorNumber: the errno value of the failed call.
    FileOpenError(const std::string &path, int errorNumber);
    // reason: the text after the path, such as "Not a regular file".
    FileOpenError(const std::string &path, const std::string &reason);
};

// A file that could not be created or written.
// Message: Cannot create file "<full path>". <system reason>
class FileCreateError : public Exception {
public:
    FileCreateError(const std::string &path, int errorNumber);
};

// The system's text for an errno value with trailing blanks, line breaks and full stops
// removed ("No such file or directory").
std::string systemErrorText(int errorNumber);

// The path made absolute against the current working folder, unchanged when absolute.
std::string expandFileName(const std::string &path);

} // namespace zelto
