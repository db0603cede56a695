// MStatus: the result of a host API call.
#pragma once

#include <maya/MString.h>

// Pairs a result code with an optional text. Success tests and comparisons look at the code alone,
// so two failures with the same code are equal even when their texts differ.
class MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure,
        kInsufficientMemory,
        kInvalidParameter,
        kLicenseFailure,
        kUnknownParameter,
        kNotImplemented,
        kNotFound,
        kEndOfFile
    };

    MStatus() = default;
    // Not explicit, so a function returning MStatus can simply return MStatus::kSuccess.
    MStatus(MStatusCode code) : code_(code) {}
    MStatus(MStatusCode code, const MString& text) : code_(code), text_(text) {}

    bool error() const { return code_ != kSuccess; }
    // True means success, the opposite of error(); being explicit, it cannot turn into a number by
    // accident.
    explicit operator bool() const { return code_ == kSuccess; }
    bool operator==(const MStatus& o) const { return code_ == o.code_; }
    bool operator==(MStatusCode c) const { return code_ == c; }
    bool operator!=(const MStatus& o) const { return code_ != o.code_; }
    bool operator!=(MStatusCode c) const { return code_ != c; }

    MStatusCode statusCode() const { return code_; }
    MString errorString() const;
    void perror(const char* prefix) const;
    void perror(const MString& prefix) const { perror(prefix.asChar()); }
    void clear() { code_ = kSuccess; text_.clear(); }

private:
    MStatusCode code_ = kSuccess;
    MString text_;
};

// Plain text substitution: MS::kSuccess becomes MStatus::kSuccess.
#define MS MStatus
