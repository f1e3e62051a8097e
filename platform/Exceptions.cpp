#include "platform/Exceptions.h"

#include <cstring>
#include <filesystem>

namespace zelto {

namespace {
std::string fileErrorMessage(const char *format, const std::string &path, int errorNumber)
{
    // format is one of the two fixed texts with two %s; built by hand so that a path
    // holding a percent sign cannot change the message.
    std::string message = format;
    const auto first = message.find("%s");
    message.replace(first, 2, expandFileName(path));
    const auto second = message.find("%s", first + expandFileName(path).size());
    message.replace(second, 2, systemErrorText(errorNumber));
    return message;
}
} // namespace

FileOpenError::FileOpenError(const std::string &path, int errorNumber)
    : Exception(fileErrorMessage("Cannot open file \"%s\". %s", path, errorNumber))
{
}

FileOpenError::FileOpenError(const std::string &path, const std::string &reason)
    : Exception("Cannot open file \"" + expandFileName(path) + "\". " + reason)
{
}

FileCreateError::FileCreateError(const std::string &path, int errorNumber)
    : Exception(fileErrorMessage("Cannot create file \"%s\". %s", path, errorNumber))
{
}

std::string systemErrorText(int errorNumber)
{
    std::string text = std::strerror(errorNumber);
    while (!text.empty()) {
        const char last = text.back();
        if (last == ' ' || last == '\t' || last == '\r' || last == '\n' || last == '.')
            text.pop_back();
        else
            break;
    }
    return text;
}

std::string expandFileName(const std::string &path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return path;
    return absolute.lexically_normal().string();
}

} // namespace zelto
