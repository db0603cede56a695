/*
 * Turns a status into readable text, preferring its stored message to the fixed wording for its
 * code, and prints it to stderr.
 */
#include <maya/MStatus.h>

#include <cstdio>

MString MStatus::errorString() const
{
    if (!text_.isEmpty()) return text_;
    switch (code_) {
    case kSuccess: return "Success";
    case kFailure: return "Failure";
    case kInsufficientMemory: return "Insufficient memory";
    case kInvalidParameter: return "Invalid parameter";
    case kLicenseFailure: return "License failure";
    case kUnknownParameter: return "Unknown parameter";
    case kNotImplemented: return "Not implemented";
    case kNotFound: return "Not found";
    case kEndOfFile: return "End of file";
    }
    return "Unknown status";
}

void MStatus::perror(const char* prefix) const
{
    // A null prefix prints as empty, leaving the colon in front.
    std::fprintf(stderr, "%s: %s\n", prefix ? prefix : "", errorString().asChar());
}
