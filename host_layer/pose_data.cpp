// pose_data.cpp: the two pose plug-in data types.
#include "host_layer/pose_data.h"

// Implements two host data types whose copy methods check the source's type before taking its
// fields. Their read and write methods report success without touching the stream or arguments, so
// contents do not survive saving and reloading a scene. The static id is also what typeId returns,
// which keeps registration and instances in agreement.
const MTypeId QuarlinPoseSpaceData::id(0x111B86, 2);
const MTypeId QuarlinPoseData::id(0x111B86, 3);

MStatus QuarlinPoseSpaceData::readASCII(const MArgList&, unsigned int&) { return MS::kSuccess; }
MStatus QuarlinPoseSpaceData::readBinary(std::istream&, unsigned int) { return MS::kSuccess; }
MStatus QuarlinPoseSpaceData::writeASCII(std::ostream&) { return MS::kSuccess; }
MStatus QuarlinPoseSpaceData::writeBinary(std::ostream&) { return MS::kSuccess; }

void QuarlinPoseSpaceData::copy(const MPxData& source)
{
    // The pointer form of the cast gives null for a foreign type instead of throwing, so the
    // destination keeps its old values.
    const QuarlinPoseSpaceData* other = dynamic_cast<const QuarlinPoseSpaceData*>(&source);
    if (!other) return;
    text = other->text;
    firstInt = other->firstInt;
    secondInt = other->secondInt;
    wideValue = other->wideValue;
    thirdInt = other->thirdInt;
    // Self-copy leaves the fields above unchanged, and the record list is not reassigned from
    // itself.
    if (other != this) records = other->records;
}

MTypeId QuarlinPoseSpaceData::typeId() const { return id; }
MString QuarlinPoseSpaceData::name() const { return "QuarlinPoseSpaceData"; }
void* QuarlinPoseSpaceData::creator() { return new QuarlinPoseSpaceData; }

MStatus QuarlinPoseData::readASCII(const MArgList&, unsigned int&) { return MS::kSuccess; }
MStatus QuarlinPoseData::readBinary(std::istream&, unsigned int) { return MS::kSuccess; }
MStatus QuarlinPoseData::writeASCII(std::ostream&) { return MS::kSuccess; }
MStatus QuarlinPoseData::writeBinary(std::ostream&) { return MS::kSuccess; }

void QuarlinPoseData::copy(const MPxData& source)
{
    const QuarlinPoseData* other = dynamic_cast<const QuarlinPoseData*>(&source);
    // Foreign sources and self-copy both leave the record as it was.
    if (!other || other == this) return;
    record = other->record;
}

MTypeId QuarlinPoseData::typeId() const { return id; }
MString QuarlinPoseData::name() const { return "QuarlinPoseData"; }
void* QuarlinPoseData::creator() { return new QuarlinPoseData; }
