// segment_io.cpp: segment arrays read into bezier records, their release, control frames.
#include "host_layer/segment_io.h"

#include "host_layer/conversions.h"
#include "host_layer/core_ptr.h"
#include "host_layer/host_entry.h"
#include "spline_core/status.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MQuaternion.h>
#include <maya/MVector.h>

#include <stdlib.h>

#include <cmath>

namespace {

bool finitePoint(const point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void readPoint(point* out, MDataHandle& element, const MObject& attribute)
{
    const MVector v = element.child(attribute).asVector();
    vec3_set(out, v.x, v.y, v.z);
    out->w = 1.0;
}

int readSegments(bezier** out, uint32_t* count, MArrayDataHandle& segments, const MObject& p1Attr,
                 const MObject& p2Attr, const MObject& p3Attr, const MObject& p4Attr)
{
    const unsigned int n = segments.elementCount();
    if (n == 0)
        return STATUS_MISSING_INPUT;
    *out = nullptr;  // until the whole array is read
    CArray<bezier> array = allocArray<bezier>(n);
    if (!array)
        return STATUS_ALLOCATION_FAILED;
    for (unsigned int i = 0; i < n; ++i) {
        bezier* b = &array.get()[i];
        bezier_clear_cache(b);
        // A gap in the logical indices would leave the handle on another
        // element: treat it as missing input.
        if (!segments.jumpToElement(i))
            return STATUS_MISSING_INPUT;
        MDataHandle element = segments.inputValue();
        readPoint(&b->p1, element, p1Attr);
        readPoint(&b->p2, element, p2Attr);
        readPoint(&b->p3, element, p3Attr);
        readPoint(&b->p4, element, p4Attr);
        // A point that is not a number makes every later length and query
        // one too: as degenerate as coincident handles.
        if (!finitePoint(b->p1) || !finitePoint(b->p2) || !finitePoint(b->p3) || !finitePoint(b->p4) ||
            vec3_equal(&b->p1, &b->p2) || vec3_equal(&b->p3, &b->p4))
            return STATUS_DEGENERATE_INPUT;
    }
    *out = array.release();
    *count = n;
    return STATUS_OK;
}

}  // namespace

int radioactive_man(bezier** out, uint32_t* count, MArrayDataHandle& segments, const MObject& p1Attr,
                    const MObject& p2Attr, const MObject& p3Attr, const MObject& p4Attr)
{
    if (!out || !count)
        return STATUS_MISSING_INPUT;
    *count = 0;
    return guardHostEntry([&] { return readSegments(out, count, segments, p1Attr, p2Attr, p3Attr, p4Attr); });
}

void chief_clancy_wiggum(void* buffer)
{
    free(buffer);
}

int homer_simpson(frame* out, const MMatrix& matrix, const vec3* axis)
{
    const MVector a(axis->x, axis->y, axis->z);
    MQuaternion q;
    if (a == MVector::xNegAxis)
        q = MQuaternion(kPi, MVector::yAxis);
    else
        q = MQuaternion(MVector::xAxis, a);
    const MMatrix P = q.asMatrix() * matrix;
    matrixToRows3x3(out, &P.matrix[0][0]);
    return 0;
}
