// bone_shape.cpp: immediate-mode OpenGL drawing of the bone shapes in the legacy viewport.
#include "host_layer/bone_shape.h"

#include "host_layer/core_ptr.h"
#include "host_layer/host_entry.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnMatrixData.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPoint.h>
#include <maya/MPxNode.h>
#include <maya/MQuaternion.h>
#include <maya/MSpace.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#ifdef __APPLE__
#define GL_SILENCE_DEPRECATION
#include <OpenGL/gl.h>
#else
#include <GL/gl.h>
#endif

#include <math.h>
#include <stddef.h>

namespace {

// Draws a node's chain of cubic segments, and several wire helper shapes, with fixed-function
// OpenGL. The exported entry runs drawBoneShape inside a guard. That function checks the view and
// the attribute table, reads the segments and the other inputs, and then opens a GLScope, so a
// failed read returns before any OpenGL call. Inside the scope the inverse placement goes onto the
// model-view matrix, and the polyline and rings are emitted in world coordinates. State is
// restored by destructors, so the order in which the scope objects are declared matters. The two
// global wire meshes are filled during static initialisation.
const unsigned int kJointsDisplayBit = 0x40;  // M3dView::kDisplayJoints
const unsigned int kStatusColorIndex = 18;
// The highest index is n - 1, so 65536 points end at 65535, the top of uint16_t.
const int kMaxWireMeshPoints = 65536;  // indices are 16-bit

// The ring drawn around a segment: (0, sin(k pi/8), cos(k pi/8)), k = 0 .. 15.
const GLfloat kRing[16][2] = {
    {0.0f, 1.0f},                 {0.38268343f, 0.92387953f},  {0.70710678f, 0.70710678f},
    {0.92387953f, 0.38268343f},   {1.0f, 0.0f},                {0.92387953f, -0.38268343f},
    {0.70710678f, -0.70710678f},  {0.38268343f, -0.92387953f}, {0.0f, -1.0f},
    {-0.38268343f, -0.92387953f}, {-0.70710678f, -0.70710678f}, {-0.92387953f, -0.38268343f},
    {-1.0f, 0.0f},                {-0.92387953f, 0.38268343f}, {-0.70710678f, 0.70710678f},
    {-0.38268343f, 0.92387953f}};

// The end t = 1 has no ring of its own: in a joined chain the next segment's ring at t = 0 stands
// there.
const double kRingParams[3] = {0.0, 0.3333333333333333, 0.6666666666666666};

// Unit box faces and edges, drawn through index table {0, 1, 2, 3}.
const GLdouble kBoxTop[12] = {-1, 1, -1, -1, 1, 1, 1, 1, 1, 1, 1, -1};
const GLdouble kBoxBottom[12] = {-1, -1, -1, -1, -1, 1, 1, -1, 1, 1, -1, -1};
const GLdouble kBoxEdges[12] = {-1, 1, -1, -1, -1, -1, -1, 1, 1, -1, -1, 1};
const GLushort kBoxIndices[4] = {0, 1, 2, 3};

// Pushes attribute groups inside beginGL and pops them before endGL, on every
// way out of the scope.
class GLScope {
public:
    GLScope(M3dView& view, GLbitfield attributes, bool clientVertexArrays) : view_(view), client_(clientVertexArrays)
    {
        // beginGL has to come first, because the pushes must go to the view's own OpenGL context.
        view_.beginGL();
        glPushAttrib(attributes);
        if (client_)
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    }
    ~GLScope()
    {
        // Undoes the constructor in reverse. The flag keeps the client pop paired with a push; an
        // unmatched pop would underflow the client attribute stack.
        if (client_)
            glPopClientAttrib();
        glPopAttrib();
        view_.endGL();
    }
    // A copy would pop the stacks and call endGL a second time.
    GLScope(const GLScope&) = delete;
    GLScope& operator=(const GLScope&) = delete;

private:
    M3dView& view_;
    bool client_;
};

// The current matrix pushed for the scope.
class MatrixScope {
public:
    // Acts on the stack that the current matrix mode selects, so the mode must be the same again
    // when the scope ends.
    MatrixScope() { glPushMatrix(); }
    ~MatrixScope() { glPopMatrix(); }
    MatrixScope(const MatrixScope&) = delete;
    MatrixScope& operator=(const MatrixScope&) = delete;
};

void vertex(const MPoint& p)
{
    // w is dropped, so the point must already have w = 1.
    glVertex3d(p.x, p.y, p.z);
}

void vertexAt(const bezier& segment, double t)
{
    point p;
    lionel_hutz(&p, &segment, t);
    glVertex3d(p.x, p.y, p.z);
}

// Normalised only when long enough to have a direction.
MVector normalIfLong(const MVector& v)
{
    // The product of two MVectors is the dot product, so the limit 1e-20 on the square is a length
    // of 1e-10. Shorter vectors come back unchanged, which keeps a zero vector exactly zero for
    // the comparison in drawPyramidBone.
    const double squared = v * v;
    return squared > 1e-20 ? v / sqrt(squared) : v;
}

// What the drawing reads besides the segments.
struct DrawInputs {
    bool showRings = false;
    // Stays 0 while the rings are off, because the attribute is then not read.
    double ringSize = 0.0;
    MMatrix placement;  // undoes the node's own placement
};

// Returns false as soon as one input cannot be had. The attribute pointers are dereferenced
// without a test here; drawBoneShape has checked them all beforehand.
bool readDrawInputs(DrawInputs& in, MDataBlock& block, const MDagPath& path, const MObject* const* attributes,
                    MPxNode* node, uint32_t count)
{
    MStatus ok;
    if (count == 0) {
        // The pyramid form; not reached while the reader reports an empty
        // array as 39.
        in.placement = matrixFromPlugOrSource(node->thisMObject(), *attributes[kBoneShapeBoneMatrix]).inverse();
        return true;
    }
    in.showRings = block.inputValue(*attributes[kBoneShapeShowRings], &ok).asBool();
    if (!ok)
        return false;
    // The ring size is requested just when rings are wanted, so an unreadable size cannot stop the
    // plain polyline.
    if (in.showRings) {
        in.ringSize = block.inputValue(*attributes[kBoneShapeRingSize], &ok).asDouble();
        if (!ok)
            return false;
    }
    // The segments are in world space: undo the node's own placement.
    in.placement = path.inclusiveMatrixInverse(&ok);
    return static_cast<bool>(ok);
}

void drawBoneShape(M3dView& view, const MDagPath& path, M3dView::DisplayStatus status,
                   const MObject* const* attributes, MPxNode* node, bool useStatusColor)
{
    if (!attributes || !node)
        return;
    if ((view.objectDisplay() & kJointsDisplayBit) == 0)
        return;  // the view hides joints: the data block is not read
    // Every entry of the table is required, even those that this draw may not read, such as the
    // ring size with rings off.
    for (int i = 0; i < kBoneShapeAttributeCount; ++i)
        if (!attributes[i])
            return;

    MDataBlock block = node->forceCache();
    MStatus ok;
    MArrayDataHandle array = block.inputArrayValue(*attributes[kBoneShapeSegmentArray], &ok);
    if (!ok)
        return;
    bezier* read = nullptr;
    uint32_t count = 0;
    if (radioactive_man(&read, &count, array, *attributes[kBoneShapeSegmentP1], *attributes[kBoneShapeSegmentP2],
                        *attributes[kBoneShapeSegmentP3], *attributes[kBoneShapeSegmentP4]) != STATUS_OK)
        return;  // empty, unreadable or degenerate: nothing to draw
    // Takes over the array once the read has succeeded, so that each return below releases it.
    const CArray<bezier> segments(read);

    // Every input before OpenGL is touched, so that a failure leaves it alone.
    DrawInputs in;
    if (!readDrawInputs(in, block, path, attributes, node, count))
        return;

    // GL_TRANSFORM_BIT keeps the host's matrix mode.
    GLScope scope(view, GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_TRANSFORM_BIT, false);
    glDisable(GL_DEPTH_TEST);  // drawn over the geometry
    setStatusColor(view, status, useStatusColor);
    if (count > 0) {
        glMatrixMode(GL_MODELVIEW);
        // Declared after the scope and after the mode is set, so the pop runs first, while
        // GL_MODELVIEW is still selected. Popping after the attributes are restored could hit
        // another stack.
        MatrixScope matrix;
        // MMatrix stores row vectors by rows and OpenGL reads column vectors by columns; the two
        // differences cancel, so no transpose is needed. For a node moved by (5, 0, 0), a segment
        // point at world x = 7 becomes 2 here, and the node's own transform, already in the
        // model-view matrix, takes it back to 7.
        glMultMatrixd(&in.placement.matrix[0][0]);
        drawSplinePolyline(segments.get(), count);
        if (in.showRings)
            drawSplineRings(segments.get(), count, in.ringSize);
    } else {
        drawPyramidBone(in.placement);
    }
}

}  // namespace

void draw_bone_shape(M3dView& view, const MDagPath& path, M3dView::DisplayStyle, M3dView::DisplayStatus status,
                     const MObject* const* attributes, MPxNode* node, bool useStatusColor)
{
    // Nothing to report a failure through: the shape is simply not drawn.
    guardHostEntry([&] { drawBoneShape(view, path, status, attributes, node, useStatusColor); });
}

void drawSplinePolyline(const bezier* segments, uint32_t count)
{
    // With count 0 the index count - 1 of the closing vertex would wrap around to 4294967295.
    if (!segments || count == 0)
        return;
    glBegin(GL_LINE_STRIP);
    // k stops at 9 because t = 1 coincides with t = 0 of the next segment in a joined chain. Two
    // segments give 20 vertices here, and the line after the loop adds the 21st.
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 10; ++k)
            vertexAt(segments[i], 0.1 * k);
    vertexAt(segments[count - 1], 1.0);
    glEnd();
}

void drawSplineRings(const bezier* segments, uint32_t count, double size)
{
    if (!segments)
        return;
    for (uint32_t i = 0; i < count; ++i)
        for (double t : kRingParams) {
            const MMatrix m = splineFrameMatrix(segments[i], t, size);
            // A fresh push for each ring; otherwise each frame would be multiplied onto the one
            // before it.
            MatrixScope matrix;
            glMultMatrixd(&m.matrix[0][0]);
            // The loop closes itself from point 15 back to point 0, so the table does not repeat
            // its first point.
            glBegin(GL_LINE_LOOP);
            for (const GLfloat* v : kRing)
                glVertex3f(0.0f, v[0], v[1]);
            glEnd();
        }
}

// MTransformationMatrix applies scale, then rotation, then translation, whatever the order of the
// setters, so the position is neither scaled nor turned. With scale 2, a tangent along +Y and the
// point (0, 3, 0), the local point (0, 0, 1) becomes (0, 0, 2), is left there by the turn about Z,
// and ends at (0, 3, 2).
MMatrix splineFrameMatrix(const bezier& segment, double t, double scale)
{
    point p;
    lionel_hutz(&p, &segment, t);
    vec3 d;
    bezier_derivative(&d, &segment, t);
    MTransformationMatrix m;
    m.setTranslation(MVector(p.x, p.y, p.z), MSpace::kTransform);
    // The shortest turn leaves the roll about the tangent unspecified. For a ring this merely
    // shifts the 16 points around the circle.
    const MQuaternion q(MVector::xAxis, MVector(d.x, d.y, d.z));
    m.setRotationQuaternion(q.x, q.y, q.z, q.w);
    const double s[3] = {scale, scale, scale};
    m.setScale(s, MSpace::kTransform);
    return m.asMatrix();
}

MMatrix matrixFromPlugOrSource(const MObject& nodeObject, const MObject& attribute)
{
    const MPlug plug(nodeObject, attribute);
    MPlugArray sources;
    MObject value;
    // The flags true, false ask for the plugs that feed this one, not for those it feeds.
    if (plug.connectedTo(sources, true, false) && sources.length() > 0)
        value = sources[0].asMObject();
    else
        value = plug.asMObject();
    MStatus ok;
    // Attaching the function set fails when the value is null or holds another kind of data, and
    // this status is what selects the identity.
    MFnMatrixData data(value, &ok);
    if (!ok)
        return MMatrix();
    return data.matrix();
}

void drawPyramidBone(const MMatrix& matrix)
{
    // Transforming the origin leaves just the translation, so the matrix's rotation and scale have
    // no effect on the shape.
    const MPoint e = MPoint::origin * matrix;
    const MVector toEnd(e.x, e.y, e.z);
    MVector u = normalIfLong(toEnd ^ MVector::yAxis);
    // An end point on the Y axis gives an exactly zero cross product, so X serves as the helper
    // axis instead. If the end is the origin itself, u and v are both zero and all corners fall on
    // the apex.
    if (u == MVector::zero)
        u = normalIfLong(toEnd ^ MVector::xAxis);  // along the Y axis
    const MVector v = normalIfLong(toEnd ^ u);
    // u and v have length 1, so half of each gives a base of side 1. For an end at (0, 0, 4), u is
    // (-1, 0, 0), v is (0, -1, 0), and the corners are (±0.5, ±0.5, 4).
    const MPoint corners[4] = {e - u / 2 - v / 2, e + u / 2 - v / 2, e + u / 2 + v / 2, e - u / 2 + v / 2};
    glBegin(GL_LINE_LOOP);
    for (const MPoint& c : corners)
        vertex(c);
    glEnd();
    glBegin(GL_LINES);
    for (const MPoint& c : corners) {
        vertex(c);
        glVertex3d(0.0, 0.0, 0.0);
    }
    glEnd();
}

void setStatusColor(M3dView& view, M3dView::DisplayStatus status, bool useStatusColor)
{
    // Leaves the current OpenGL colour as it stands.
    if (!useStatusColor)
        return;
    if (status == M3dView::kDormant) {
        glColor4d(0.66, 0.0, 0.0, 1.0);
        return;
    }
    const MColor c = view.colorAtIndex(kStatusColorIndex, M3dView::kActiveColors);
    glColor4f(c.r, c.g, c.b, 1.0f);
}

// ---- wire meshes -----------------------------------------------------------

WireMesh wireMeshes[2];

namespace {

// Builds the two meshes when the library is loaded and frees them when it is
// unloaded (defined after the meshes, so constructed after them).
struct WireMeshLifetime {
    WireMeshLifetime() { initWireMeshes(); }
    ~WireMeshLifetime()
    {
        destroyWireMesh(wireMeshes[0]);
        destroyWireMesh(wireMeshes[1]);
    }
} g_wireMeshLifetime;

}  // namespace

void buildWireMesh(WireMesh& mesh, int n, double radius)
{
    // Emptying first lets a mesh be rebuilt without appending to its old indices.
    destroyWireMesh(mesh);
    const int points = (n < 1 || n > kMaxWireMeshPoints) ? 0 : n;
    mesh.rings.assign(3, std::vector<double>());
    for (std::vector<double>& ring : mesh.rings)
        ring.reserve(3 * static_cast<size_t>(points));
    // With n = 12 and radius 1, k = 3 gives a = pi / 2, so s is 1 and c is 0 up to rounding: the
    // rings receive (1, 0, 0), (0, 1, 0) and (1, 0, 0).
    for (int k = 0; k < points; ++k) {
        const double a = 2.0 * k * M_PI / points;
        const double s = sin(a) * radius, c = cos(a) * radius;
        mesh.rings[0].insert(mesh.rings[0].end(), {s, c, 0.0});
        mesh.rings[1].insert(mesh.rings[1].end(), {0.0, s, c});
        mesh.rings[2].insert(mesh.rings[2].end(), {s, 0.0, c});
    }
    mesh.indices.reserve(static_cast<size_t>(points));
    for (int k = 0; k < points; ++k)
        mesh.indices.push_back(static_cast<uint16_t>(k));
}

void buildWireMesh(WireMesh* mesh, int n, double radius)
{
    if (mesh)
        buildWireMesh(*mesh, n, radius);
}

void destroyWireMesh(WireMesh& mesh)
{
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<std::vector<double>>().swap(mesh.rings);
    std::vector<uint16_t>().swap(mesh.indices);
}

void initWireMeshes()
{
    // This runs during static initialisation, where an escaping exception would terminate the
    // process, so a failure is taken as a status instead.
    const int status = guardHostEntry([] {
        buildWireMesh(wireMeshes[0], 12, 1.0);
        buildWireMesh(wireMeshes[1], 12, 1.0);
        return STATUS_OK;
    });
    if (status != STATUS_OK) {
        // Out of memory at load: the meshes stay empty (nothing draws them).
        destroyWireMesh(wireMeshes[0]);
        destroyWireMesh(wireMeshes[1]);
    }
}

void drawWireMeshWithAxes(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus status,
                          const WireMesh& mesh, bool useStatusColor, double size)
{
    // The client attributes are pushed too, because the vertex array enable and pointer set below
    // are client state that GL_CURRENT_BIT and the like do not cover.
    GLScope scope(view, GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT, true);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    setStatusColor(view, status, useStatusColor);
    MatrixScope matrix;
    const GLfloat s = static_cast<GLfloat>(size);
    glScalef(s, s, s);
    const size_t n = mesh.indices.size();
    for (const std::vector<double>& ring : mesh.rings) {
        // Each index needs three doubles: 12 indices need a ring of at least 36 values.
        if (n == 0 || ring.size() < 3 * n)
            continue;  // would read past the ring
        glVertexPointer(3, GL_DOUBLE, 0, ring.data());
        glDrawElements(GL_LINE_LOOP, static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, mesh.indices.data());
    }
    glBegin(GL_LINES);
    // The axis colours replace the status colour from here on; GL_CURRENT_BIT in the scope brings
    // the host's colour back.
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glEnd();
}

void drawBoxEdges()
{
    glVertexPointer(3, GL_DOUBLE, 0, kBoxTop);
    glDrawElements(GL_LINE_LOOP, 4, GL_UNSIGNED_SHORT, kBoxIndices);
    glVertexPointer(3, GL_DOUBLE, 0, kBoxBottom);
    glDrawElements(GL_LINE_LOOP, 4, GL_UNSIGNED_SHORT, kBoxIndices);
    glVertexPointer(3, GL_DOUBLE, 0, kBoxEdges);
    glDrawElements(GL_LINES, 4, GL_UNSIGNED_SHORT, kBoxIndices);
}

void drawAxisBox(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus status,
                 bool useStatusColor, int axis, double size)
{
    GLScope scope(view, GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT, true);
    MatrixScope matrix;
    const GLfloat s = static_cast<GLfloat>(size);
    glScalef(s, s, s);
    // A positive turn about Y carries +X to -Z, hence the minus sign for +Z and the plus sign for
    // -Z. About Z, +90 degrees carries +X to +Y.
    switch (axis) {
    case 1: glRotatef(90.0f, 0.0f, 0.0f, 1.0f); break;   // +Y
    case 2: glRotatef(-90.0f, 0.0f, 1.0f, 0.0f); break;  // +Z
    case 3: glRotatef(180.0f, 0.0f, 0.0f, 1.0f); break;  // -X
    case 4: glRotatef(-90.0f, 0.0f, 0.0f, 1.0f); break;  // -Y
    case 5: glRotatef(90.0f, 0.0f, 1.0f, 0.0f); break;   // -Z
    default: break;                                      // +X
    }
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    setStatusColor(view, status, useStatusColor);
    drawBoxEdges();
}

void buildWireSphereArrays(float* vertices, uint32_t* indices, int n, double radius)
{
    if (!vertices || !indices || n <= 0)
        return;
    // Widened to size_t so that the index products below are not computed in int.
    const size_t count = static_cast<size_t>(n);
    for (size_t k = 0; k < count; ++k) {
        const double a = 2.0 * static_cast<double>(k) * M_PI / n;
        const float s = static_cast<float>(sin(a) * radius), c = static_cast<float>(cos(a) * radius);
        const float circles[3][3] = {{s, c, 0.0f}, {0.0f, s, c}, {s, 0.0f, c}};
        for (size_t j = 0; j < 3; ++j) {
            // Circles are stored one after another. With n = 12, circle 1 and k = 11, at is 23;
            // the modulo makes its line the pair (23, 12), which closes the circle on its own
            // first point rather than running into circle 2.
            const size_t at = count * j + k;
            for (size_t axis = 0; axis < 3; ++axis)
                vertices[3 * at + axis] = circles[j][axis];
            indices[2 * at] = static_cast<uint32_t>(at);
            indices[2 * at + 1] = static_cast<uint32_t>(count * j + (k + 1) % count);
        }
    }
}
