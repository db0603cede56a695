/*
 * Keeps command arguments as a list of strings and converts them on request. The addArg overloads
 * turn numbers and booleans into text, and the typed getters fetch that text through asString()
 * and then parse it. Errors are reported through an optional status pointer, with a neutral value
 * returned.
 */
#include <maya/MArgList.h>

#include <cstring>

namespace {

void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

}  // namespace

unsigned int MArgList::length(MStatus* s) const
{
    setStatus(s, MStatus::kSuccess);
    return static_cast<unsigned int>(args_.size());
}

MStatus MArgList::addArg(const MString& arg)
{
    args_.push_back(arg);
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(double arg) { return addArg(MString().set(arg, 17)); }
MStatus MArgList::addArg(int arg) { return addArg(MString() + arg); }
// The words are two of those that asBool() accepts, so a boolean survives the round trip.
MStatus MArgList::addArg(bool arg) { return addArg(MString(arg ? "true" : "false")); }

MString MArgList::asString(unsigned int index, MStatus* s) const
{
    if (index >= args_.size()) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Argument index out of range"));
        return MString();
    }
    setStatus(s, MStatus::kSuccess);
    return args_[index];
}

double MArgList::asDouble(unsigned int index, MStatus* s) const
{
    MString a = asString(index, s);
    // asString() has already written the index error to s, so returning here keeps that message
    // from being replaced by the one about the number format.
    if (s && !*s) return 0.0;
    if (!a.isDouble()) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Argument is not a number"));
        return 0.0;
    }
    return a.asDouble();
}

int MArgList::asInt(unsigned int index, MStatus* s) const
{
    MString a = asString(index, s);
    if (s && !*s) return 0;
    if (!a.isInt()) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Argument is not an integer"));
        return 0;
    }
    return a.asInt();
}

bool MArgList::asBool(unsigned int index, MStatus* s) const
{
    MString a = asString(index, s);
    if (s && !*s) return false;
    // The comparison is exact, so another spelling such as "True" ends in the error below.
    if (a == "true" || a == "on" || a == "yes" || a == "1") return true;
    if (a == "false" || a == "off" || a == "no" || a == "0") return false;
    setStatus(s, MStatus(MStatus::kInvalidParameter, "Argument is not a boolean"));
    return false;
}

// Returns the position of the first argument equal to either spelling; a null spelling is skipped.
// No match gives the largest unsigned int, which callers must test for before using the result as
// an index.
unsigned int MArgList::flagIndex(const char* shortFlag, const char* longFlag) const
{
    for (size_t i = 0; i < args_.size(); ++i) {
        const char* a = args_[i].asChar();
        if ((shortFlag && std::strcmp(a, shortFlag) == 0) || (longFlag && std::strcmp(a, longFlag) == 0))
            return static_cast<unsigned int>(i);
    }
    return static_cast<unsigned int>(-1);
}
