// Bone-shape drawing for real, in a Mesa off-screen context: what is drawn is
// read back through OpenGL's feedback mode (every line with its window
// coordinates and colour) and as pixels.
#include "host_layer/bone_shape.h"
#include "host_layer/exports.h"
#include "host_side/bone_shape.h"
#include "host_side/plugin.h"

#include "testing/host_scene.h"
#include "testing/host_testing.h"
#include "testing/host_view.h"

#include <GL/osmesa.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

// The picture is square, so one pixel covers 20 / 256, about 0.078 units, both across and up.
const int kSize = 256;      // pixels
const double kExtent = 10;  // the view shows [-10, 10] on every axis

struct Vertex {
    double x, y, z;     // world coordinates, from the window ones
    float rgba[4];
};

// One line as feedback reports it (a strip of n vertices gives n - 1 lines,
// a loop of n gives n, in drawing order).
using Line = std::array<Vertex, 2>;
using Lines = std::vector<Line>;

// Exact comparison is intended: a vertex shared by two lines goes through the same transform twice
// and must come out with the same bits.
bool sameVertex(const Vertex& a, const Vertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Lines [from, from + count) form one connected run (closed: back to its start).
void expectRun(const Lines& lines, size_t from, size_t count, bool closed, const char* what)
{
    // Stops this helper before it indexes past the end. A fatal assertion returns only from the
    // helper, so the calling test carries on.
    ASSERT_LE(from + count, lines.size()) << what;
    for (size_t i = from + 1; i < from + count; ++i)
        EXPECT_TRUE(sameVertex(lines[i - 1][1], lines[i][0])) << what << ": line " << i - from << " not joined";
    if (closed) {
        // The end of the last line must meet the start of the first. This reads index from + count
        // - 1, so a closed run needs a count of at least one.
        EXPECT_TRUE(sameVertex(lines[from + count - 1][1], lines[from][0])) << what << ": not closed";
    }
}

struct Point3 {
    double x, y, z;
};

// Evaluates the cubic directly from its Bernstein weights, to give expected positions without
// calling the code under test. At t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8.
Point3 bernstein(const Point3 p[4], double t)
{
    const double s = 1 - t;
    const double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    Point3 r{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        r.x += w[i] * p[i].x;
        r.y += w[i] * p[i].y;
        r.z += w[i] * p[i].z;
    }
    return r;
}

// The factor 3 of the derivative is already in the weights, which sum to 3. At t = 0 this gives 3
// (p[1] - p[0]), so for kArc it is (6, 0, 0).
Point3 bernsteinDerivative(const Point3 p[4], double t)
{
    const double s = 1 - t;
    const double w[3] = {3 * s * s, 6 * s * t, 3 * t * t};
    Point3 r{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        r.x += w[i] * (p[i + 1].x - p[i].x);
        r.y += w[i] * (p[i + 1].y - p[i].y);
        r.z += w[i] * (p[i + 1].z - p[i].z);
    }
    return r;
}

bezier segment(const Point3 p[4])
{
    bezier b;
    // Zeroing leaves the length at 0 and the parameter table null, so the segment carries its four
    // control points and nothing else.
    memset(&b, 0, sizeof b);
    // The control points are separate members and not an array, so a table of their addresses lets
    // one loop fill them.
    point* q[4] = {&b.p1, &b.p2, &b.p3, &b.p4};
    for (int i = 0; i < 4; ++i) {
        q[i]->x = p[i].x;
        q[i]->y = p[i].y;
        q[i]->z = p[i].z;
        q[i]->w = 1;
    }
    return b;
}

// The OpenGL state a drawing may change and must give back.
struct GLState {
    GLfloat color[4];
    GLboolean depthTest, vertexArray;
    GLint matrixMode, depthFunc, modelviewDepth, projectionDepth, attribDepth, clientAttribDepth;
    GLdouble modelview[16], projection[16];

    // Reads the state of the context that is current on this thread, so one must have been made
    // current first.
    static GLState now()
    {
        GLState s;
        glGetFloatv(GL_CURRENT_COLOR, s.color);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
        glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &s.clientAttribDepth);
        glGetDoublev(GL_MODELVIEW_MATRIX, s.modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, s.projection);
        return s;
    }
    // The colour and both matrices are compared byte by byte. A drawing has to put back the exact
    // values, by push and pop for example, as undoing a transform by its inverse could leave
    // rounding behind.
    bool operator==(const GLState& o) const
    {
        return memcmp(color, o.color, sizeof color) == 0 && depthTest == o.depthTest &&
               vertexArray == o.vertexArray && matrixMode == o.matrixMode && depthFunc == o.depthFunc &&
               modelviewDepth == o.modelviewDepth && projectionDepth == o.projectionDepth &&
               attribDepth == o.attribDepth && clientAttribDepth == o.clientAttribDepth &&
               memcmp(modelview, o.modelview, sizeof modelview) == 0 &&
               memcmp(projection, o.projection, sizeof projection) == 0;
    }
};

// Each test gets its own off-screen context and pixel buffer, while the plug-in is loaded once for
// the whole suite. The usual sequence is to build a Bone, call hostState with its placement, then
// run drawNode inside capture.
class BoneDrawing : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_EQ(host_side::load(), MStatus::kSuccess); }
    static void TearDownTestSuite() { host_side::unload(); }

    void SetUp() override
    {
        // Asks for RGBA with a 24-bit depth buffer, no stencil or accumulation buffer, and no
        // context to share with.
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        ASSERT_NE(context_, nullptr);
        // OSMesa renders straight into this memory, so the vector must have its full size before
        // the context is made current and must not be resized while it is.
        pixels_.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kSize, kSize));
        hosttest::resetView();
        // Active colour 18 gets a value unlike both the dormant red and the colour set in
        // hostState, so the colour read back tells which source was used.
        hosttest::setViewColor(M3dView::kActiveColors, 18, MColor(0.25f, 0.5f, 0.75f));
        hostState();
    }
    void TearDown() override
    {
        hosttest::resetView();
        // The context is released before it is destroyed, while pixels_, the buffer it draws into,
        // still exists.
        OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
        OSMesaDestroyContext(context_);
    }

    // The host's state on entering a draw: the shape's placement on the
    // model-view matrix, an orthographic view of [-10, 10]^3, depth test on,
    // a colour of its own, and (to catch a drawing that forgets it) the
    // projection matrix current.
    void hostState(const MMatrix& placement = MMatrix())
    {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-kExtent, kExtent, -kExtent, kExtent, -kExtent, kExtent);
        glMatrixMode(GL_MODELVIEW);
        // MMatrix keeps its translation in the last row and OpenGL reads matrices by columns, so
        // the same 16 doubles load without a transpose.
        glLoadMatrixd(&placement.matrix[0][0]);
        glMatrixMode(GL_PROJECTION);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glColor4f(0.1f, 0.9f, 0.3f, 0.5f);
    }

    // Runs draw in feedback mode and returns the lines it drew. (Mesa's
    // feedback marks no primitive boundaries; tests rely on the drawing order.)
    static Lines capture(const std::function<void()>& draw)
    {
        // A line takes 15 floats, a token and two vertices of 7, so the buffer holds about 69,900
        // lines.
        std::vector<GLfloat> buffer(1 << 20);
        // OpenGL wants the buffer set before feedback mode is entered. GL_3D_COLOR gives each
        // vertex as x, y, z and then four colour components.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of floats written, or a negative number on
        // overflow. In that case the loop below does not run and the result is empty.
        const GLint used = glRenderMode(GL_RENDER);
        EXPECT_GE(used, 0) << "feedback buffer overflow";
        // Undoes the viewport and projection of hostState: window x 128 becomes 0 and 256 becomes
        // 10. Depth runs the other way, so 0 becomes z = 10 and 1 becomes z = -10. The result
        // holds only for that viewport and that projection.
        const auto vertexAt = [&](GLint at) {
            Vertex v;
            v.x = (buffer[at] / (kSize / 2.0) - 1) * kExtent;
            v.y = (buffer[at + 1] / (kSize / 2.0) - 1) * kExtent;
            v.z = -(buffer[at + 2] * 2 - 1) * kExtent;
            for (int c = 0; c < 4; ++c)
                v.rgba[c] = buffer[at + 3 + c];
            return v;
        };
        Lines out;
        for (GLint at = 0; at < used;) {
            const GLint token = static_cast<GLint>(buffer[at++]);
            // Both tokens carry the same two vertices; the reset form marks a line where the
            // stipple pattern starts again. For any other token the length of its data is not
            // known here, so reading stops.
            if (token != GL_LINE_RESET_TOKEN && token != GL_LINE_TOKEN) {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
            // The second vertex starts 7 floats after the first, and the pair takes 14.
            out.push_back({vertexAt(at), vertexAt(at + 7)});
            at += 14;
        }
        return out;
    }

    // One of our bone-shape nodes under a transform at (1, 2, 3).
    struct Bone {
        host_side::BoneShapeInstance instance{MVector(1, 2, 3)};
        MMatrix placement() const { return instance.path().inclusiveMatrix(); }
    };

    // Draws through the active view with the bone's own path and node. The caller must already
    // have loaded the bone's placement with hostState, as this does not touch the matrices.
    void drawNode(Bone& bone, M3dView::DisplayStatus status, bool useStatusColor = true)
    {
        M3dView view = M3dView::active3dView();
        draw_bone_shape(view, bone.instance.path(), M3dView::kWireFrame, status,
                        host_side::boneShapeAttributeTable(), bone.instance.userNode(), useStatusColor);
    }

    OSMesaContext context_ = nullptr;
    std::vector<unsigned char> pixels_;
};

// The three arcs join end to end at (4, 4, 2) and (0, 7, 3), with matching tangents there. A strip
// over all of them can therefore share the joint vertices.
const Point3 kArc[4] = {{0, 0, 0}, {2, 0, 0}, {4, 2, 1}, {4, 4, 2}};
const Point3 kArc2[4] = {{4, 4, 2}, {4, 6, 3}, {2, 7, 3}, {0, 7, 3}};
const Point3 kArc3[4] = {{0, 7, 3}, {-2, 7, 3}, {-3, 5, 1}, {-3, 3, 0}};

// Feedback values are floats that have been through the projection, so positions are held to 1e-4
// and not to double precision.
void expectNear(const Vertex& v, const Point3& p, const char* what)
{
    EXPECT_NEAR(v.x, p.x, 1e-4) << what;
    EXPECT_NEAR(v.y, p.y, 1e-4) << what;
    EXPECT_NEAR(v.z, p.z, 1e-4) << what;
}

TEST_F(BoneDrawing, GlCallsReachTheMesaContext)
{
    // A plain check of the setup: the OpenGL functions linked here must act on the context made in
    // SetUp.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(renderer).find("pipe"), std::string::npos) << renderer;  // llvmpipe or softpipe
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Rendering may be deferred, so it has to be finished before pixels_ is read directly.
    glFinish();
    EXPECT_EQ(pixels_[0], 255);  // the buffer we handed to OSMesa
    EXPECT_EQ(pixels_[1], 0);
}

TEST_F(BoneDrawing, SegmentsAsElevenVerticesEachAndThreeRingsPerSegment)
{
    struct Case {
        std::vector<const Point3*> segments;
        bool rings;
    };
    // One segment without rings, one with them, and three joined segments, where the index
    // arithmetic for later segments matters.
    const Case cases[] = {{{kArc}, false}, {{kArc}, true}, {{kArc, kArc2, kArc3}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.segments.size()) + (c.rings ? " with rings" : ""));
        Bone bone;
        std::vector<bezier> segments;
        for (const Point3* s : c.segments)
            segments.push_back(segment(s));
        bone.instance.setSegments(segments);
        bone.instance.setShowRings(c.rings);
        bone.instance.setRingSize(0.5);
        // The placement comes from the bone's own path, so it can be loaded only once the bone
        // exists.
        hostState(bone.placement());
        const Lines drawn = capture([&] { drawNode(bone, M3dView::kActive); });

        // The strip: 10 n + 1 vertices, so 10 n joined lines, in world
        // coordinates although the node sits at (1, 2, 3).
        const size_t n = c.segments.size();
        const size_t stripLines = 10 * n;
        // Three segments with rings give 30 strip lines and 9 rings of 16, so 174 lines. The exact
        // count also makes the indexing below valid.
        ASSERT_EQ(drawn.size(), stripLines + (c.rings ? 3 * n * 16 : 0));
        expectRun(drawn, 0, stripLines, false, "strip");
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 10; ++k)
                expectNear(drawn[10 * i + k][0], bernstein(c.segments[i], k / 10.0), "strip");
        expectNear(drawn[stripLines - 1][1], c.segments.back()[3], "strip end");
        if (!c.rings)
            continue;
        // Three rings per segment, each a closed loop of 16 points at 0.5 from
        // the segment's point at t = 0, 1/3, 2/3, perpendicular to its tangent.
        const double params[3] = {0, 1.0 / 3, 2.0 / 3};
        // Rings are ordered by segment and then by parameter. Ring 5 belongs to segment 1 at t =
        // 2/3, and with three segments its lines start at 30 + 80 = 110.
        for (size_t r = 0; r < 3 * n; ++r) {
            const size_t first = stripLines + 16 * r;
            expectRun(drawn, first, 16, true, "ring");
            const Point3 centre = bernstein(c.segments[r / 3], params[r % 3]);
            const Point3 d = bernsteinDerivative(c.segments[r / 3], params[r % 3]);
            // Dividing by the length of the derivative turns the dot product below into a distance
            // along the tangent, in world units.
            const double dl = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            for (size_t k = 0; k < 16; ++k) {
                const Vertex& v = drawn[first + k][0];
                const Point3 off{v.x - centre.x, v.y - centre.y, v.z - centre.z};
                EXPECT_NEAR(sqrt(off.x * off.x + off.y * off.y + off.z * off.z), 0.5, 1e-4) << "ring " << r;
                EXPECT_NEAR((off.x * d.x + off.y * d.y + off.z * d.z) / dl, 0.0, 1e-4) << "ring " << r;
            }
        }
    }
}

TEST_F(BoneDrawing, ColoursByStatusAndFlag)
{
    // With the flag: dark red when dormant, else active colour 18 (alpha 1).
    // Without it: the host's own colour, alpha included, and no lookup.
    struct Case {
        // The expected results for one status: the colour of every vertex and the number of
        // indexed colour lookups the view should see.
        M3dView::DisplayStatus status;
        bool useStatusColor;
        std::array<float, 4> rgba;
        long colourLookups;
    };
    const std::array<float, 4> dormant{0.66f, 0, 0, 1}, active{0.25f, 0.5f, 0.75f, 1}, host{0.1f, 0.9f, 0.3f, 0.5f};
    std::vector<Case> cases;
    // Walks the enumerators as consecutive integers, both ends included. Every status except
    // kDormant is expected to use the active colour.
    for (int s = M3dView::kActive; s <= M3dView::kNoStatus; ++s) {
        const auto status = static_cast<M3dView::DisplayStatus>(s);
        const bool isDormant = status == M3dView::kDormant;
        cases.push_back({status, true, isDormant ? dormant : active, isDormant ? 0 : 1});
        cases.push_back({status, false, host, 0});
    }
    Bone bone;
    bone.instance.setSegments({segment(kArc)});
    bone.instance.setShowRings(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.useStatusColor ? " with" : " without") + " status colour");
        // The colour set here is the expected result when the flag is off, so it is set again for
        // each case.
        hostState(bone.placement());
        // The counter runs on from case to case, so only the difference over one draw is compared.
        const long before = hosttest::viewCounters().colorAtIndex;
        const Lines drawn = capture([&] { drawNode(bone, c.status, c.useStatusColor); });
        EXPECT_EQ(hosttest::viewCounters().colorAtIndex - before, c.colourLookups);
        // Ten strip lines and three rings of 16 make 58. The count is checked first, since the
        // colour loop would pass on an empty list.
        ASSERT_EQ(drawn.size(), 10u + 3 * 16);
        for (const Line& line : drawn)
            for (const Vertex& v : line)
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(v.rgba[k], c.rgba[k], 1e-6) << "component " << k;
    }
}

TEST_F(BoneDrawing, NothingWhenJointsAreHiddenOrSegmentsUnreadable)
{
    // readsBlock says whether the draw should get as far as reading the segments. Hidden joints
    // must end it before that.
    struct Case {
        const char* name;
        unsigned int display;
        std::function<void(host_side::BoneShapeInstance&)> segments;
        bool readsBlock;
    };
    const auto good = [](host_side::BoneShapeInstance& b) { b.setSegments({segment(kArc)}); };
    const Case cases[] = {
        {"joints hidden", ~static_cast<unsigned int>(M3dView::kDisplayJoints), good, false},
        {"nothing shown", 0u, good, false},
        {"empty array", ~0u, [](host_side::BoneShapeInstance&) {}, true},
        {"p1 equals p2", ~0u,
         [](host_side::BoneShapeInstance& b) {
             // The points differ by only 1e-8, so the case covers handles that nearly coincide and
             // not just identical ones.
             b.setSegment(0, MVector(1, 1, 1), MVector(1, 1, 1 + 1e-8), MVector(2, 0, 0), MVector(3, 0, 0));
         },
         true},
        {"p3 equals p4 in the second", ~0u,
         [&](host_side::BoneShapeInstance& b) {
             // The first segment is good, so the case shows that one bad segment suppresses the
             // whole bone, not just its own part.
             good(b);
             b.setSegment(1, MVector(4, 4, 2), MVector(5, 5, 2), MVector(6, 6, 2), MVector(6, 6, 2));
         },
         true},
        {"index gap", ~0u,
         [](host_side::BoneShapeInstance& b) {
             // Only index 1 is set, so the array has one element but no index 0.
             b.setSegment(1, MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0), MVector(3, 0, 0));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bone bone;
        c.segments(bone.instance);
        bone.instance.setShowRings(true);
        hosttest::setViewObjectDisplay(c.display);
        hostState(bone.placement());
        // The state and all counters are noted before the draw, after the setup above has made its
        // own changes.
        const GLState before = GLState::now();
        const long reads = hosttest::forceCacheCalls();
        const hosttest::ViewCounters view = hosttest::viewCounters();
        EXPECT_TRUE(capture([&] { drawNode(bone, M3dView::kActive); }).empty());
        // At most one forced read is expected, even when the segments turn out to be unusable.
        EXPECT_EQ(hosttest::forceCacheCalls() - reads, c.readsBlock ? 1 : 0);
        EXPECT_EQ(hosttest::viewCounters().beginGL, view.beginGL);  // OpenGL not touched
        EXPECT_EQ(hosttest::viewCounters().colorAtIndex, view.colorAtIndex);
        EXPECT_TRUE(GLState::now() == before);
    }
}

TEST_F(BoneDrawing, EveryGlStateIsRestoredBeforeEndGL)
{
    // The hooks record the state as the view enters and leaves OpenGL drawing. They refer to these
    // two locals, so they must be removed before the test returns.
    GLState atBegin{}, atEnd{};
    hosttest::setViewGLHooks([&] { atBegin = GLState::now(); }, [&] { atEnd = GLState::now(); });
    struct Case {
        const char* name;
        std::vector<const Point3*> segments;
        bool rings;
        // Draws with the view; the bone's node when `node`.
        std::function<void(BoneDrawing*, Bone&, M3dView&)> draw;
    };
    // Makes a draw function for a given status. The status is captured by value because the
    // parameter is gone by the time the function runs.
    const auto node = [](M3dView::DisplayStatus status) {
        return [status](BoneDrawing* t, Bone& bone, M3dView&) { t->drawNode(bone, status); };
    };
    const Case cases[] = {
        {"bone", {kArc, kArc2}, false, node(M3dView::kActive)},
        {"bone with rings, dormant", {kArc}, true, node(M3dView::kDormant)},
        {"wire mesh", {}, false,
         [](BoneDrawing*, Bone&, M3dView& view) {
             // The wire mesh and axis box helpers are drawn with an empty path and without the
             // bone, which is created in every case but left unused here.
             drawWireMeshWithAxes(view, MDagPath(), M3dView::kWireFrame, M3dView::kActive, wireMeshes[0], true, 2.0);
         }},
        {"axis box", {}, false,
         [](BoneDrawing*, Bone&, M3dView& view) {
             drawAxisBox(view, MDagPath(), M3dView::kWireFrame, M3dView::kLead, true, 2, 1.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bone bone;
        std::vector<bezier> segments;
        for (const Point3* s : c.segments)
            segments.push_back(segment(s));
        bone.instance.setSegments(segments);
        bone.instance.setShowRings(c.rings);
        hostState(bone.placement());
        const GLState before = GLState::now();
        const hosttest::ViewCounters counters = hosttest::viewCounters();
        M3dView view = M3dView::active3dView();
        // Something must have been drawn, otherwise unchanged state would prove nothing.
        EXPECT_FALSE(capture([&] { c.draw(this, bone, view); }).empty());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // One beginGL and one endGL for each draw, and a depth of 0 afterwards, show that the
        // calls are paired.
        EXPECT_EQ(hosttest::viewCounters().beginGL - counters.beginGL, 1);
        EXPECT_EQ(hosttest::viewCounters().endGL - counters.endGL, 1);
        EXPECT_EQ(hosttest::viewCounters().depth, 0);
        EXPECT_TRUE(atBegin == before) << "state changed before beginGL";
        // Comparing at endGL and not only after the draw matters: restoring the state later would
        // pass the last check but fail this one.
        EXPECT_TRUE(atEnd == before) << "state not restored at endGL";
        EXPECT_TRUE(GLState::now() == before);
    }
    // Removes the lambdas that refer to atBegin and atEnd before those go out of scope.
    hosttest::setViewGLHooks(nullptr, nullptr);
}

TEST_F(BoneDrawing, PyramidBaseSquareAroundTheMatrixPosition)
{
    // For position (0, 2, 0), e is Y, so u = Y x X = (0, 0, -1) and v = Y x u = (-1, 0, 0). The
    // first corner, e - u/2 - v/2, is then (0.5, 2, 0.5). The second position, on X, takes the
    // usual branch with Y.
    struct Case {
        Point3 position;
        Point3 corners[4];
    };
    // u = e x Y (or e x X when e lies on the Y axis), v = e x u, both
    // normalised; corners e -+ u/2 -+ v/2.
    const Case cases[] = {
        {{0, 2, 0}, {{0.5, 2, 0.5}, {0.5, 2, -0.5}, {-0.5, 2, -0.5}, {-0.5, 2, 0.5}}},
        {{3, 0, 0}, {{3, 0.5, -0.5}, {3, 0.5, 0.5}, {3, -0.5, 0.5}, {3, -0.5, -0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x);
        MMatrix m;
        m.matrix[3][0] = c.position.x;
        m.matrix[3][1] = c.position.y;
        m.matrix[3][2] = c.position.z;
        hostState();
        // hostState leaves the projection matrix current, so the model-view matrix is selected
        // before this helper is called directly.
        glMatrixMode(GL_MODELVIEW);
        const Lines drawn = capture([&] { drawPyramidBone(m); });
        ASSERT_EQ(drawn.size(), 8u);  // the base loop, then four edges to the apex
        expectRun(drawn, 0, 4, true, "base");
        // Edge k must start at corner k of the base loop and end at the origin, so the corner
        // order is checked twice.
        for (int k = 0; k < 4; ++k) {
            expectNear(drawn[k][0], c.corners[k], "corner");
            expectNear(drawn[4 + k][0], c.corners[k], "edge start");
            expectNear(drawn[4 + k][1], Point3{0, 0, 0}, "apex");
        }
    }
}

TEST_F(BoneDrawing, AxisBoxEdgesLieOppositeTheAxis)
{
    // The two edges of the box lie on its -X side; turned onto an axis they
    // lie at -size along it.
    const Point3 axes[7] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}};
    // Indices 0 to 5 are the positive and then the negative axes. Index 6 lies past them and is
    // expected to behave like 0, the X axis.
    for (int axis = 0; axis < 7; ++axis) {
        SCOPED_TRACE(axis);
        hostState();
        glMatrixMode(GL_MODELVIEW);
        M3dView view;
        const Lines drawn = capture([&] {
            drawAxisBox(view, MDagPath(), M3dView::kWireFrame, M3dView::kActive, false, axis, 2.0);
        });
        ASSERT_EQ(drawn.size(), 10u);  // top loop, bottom loop, two edges
        expectRun(drawn, 0, 4, true, "top");
        expectRun(drawn, 4, 4, true, "bottom");
        const Point3& a = axes[axis];
        // The dot product with the axis gives the position along it. Both ends of both edges must
        // be at -2, the negated size, whichever way the box was turned.
        for (int e = 8; e < 10; ++e)
            for (const Vertex& v : drawn[e])
                EXPECT_NEAR(v.x * a.x + v.y * a.y + v.z * a.z, -2.0, 1e-4);
    }
}

TEST_F(BoneDrawing, WireMeshRingsAndAxisTripod)
{
    hostState();
    glMatrixMode(GL_MODELVIEW);
    M3dView view;
    const Lines drawn = capture([&] {
        drawWireMeshWithAxes(view, MDagPath(), M3dView::kWireFrame, M3dView::kDormant, wireMeshes[1], true, 3.0);
    });
    ASSERT_EQ(drawn.size(), 3u * 12 + 3);  // three loops of 12, then the tripod's three lines
    for (int r = 0; r < 3; ++r) {
        expectRun(drawn, 12 * r, 12, true, "ring");
        for (int k = 0; k < 12; ++k) {
            const Vertex& v = drawn[12 * r + k][0];
            // The size argument is the radius: each ring vertex lies 3.0 from the origin.
            EXPECT_NEAR(sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 3.0, 1e-4);
            // The rings take the dormant red, unlike the tripod, which keeps its own colours.
            EXPECT_NEAR(v.rgba[0], 0.66f, 1e-6);
        }
    }
    const Point3 tips[3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
    for (int k = 0; k < 3; ++k) {
        const Line& line = drawn[36 + k];
        expectNear(line[0], Point3{0, 0, 0}, "tripod origin");
        expectNear(line[1], tips[k], "tripod tip");
        // X, Y and Z are pure red, green and blue even in a dormant draw. The colour is checked at
        // the tip of each line.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(line[1].rgba[c], c == k ? 1.0f : 0.0f);
    }
}

TEST_F(BoneDrawing, PictureOfABoneWithRings)
{
    Bone bone;
    bone.instance.setSegments({segment(kArc), segment(kArc2), segment(kArc3)});
    bone.instance.setShowRings(true);
    bone.instance.setRingSize(0.6);
    // In 8 bits this colour is 255, 204 and about 26, the values counted further down.
    hosttest::setViewColor(M3dView::kActiveColors, 18, MColor(1.0f, 0.8f, 0.1f));
    glClearColor(0.2f, 0.2f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A view from slightly above and to the side, scaled to fill the picture.
    MMatrix camera = bone.placement();
    const double turn = 0.5, tilt = 0.35;
    MMatrix spin, tip, scale;
    // Points are row vectors, so each row is the image of one axis: this turns about Y, and tip
    // below tilts about X.
    spin.matrix[0][0] = cos(turn); spin.matrix[0][2] = -sin(turn);
    spin.matrix[2][0] = sin(turn); spin.matrix[2][2] = cos(turn);
    tip.matrix[1][1] = cos(tilt); tip.matrix[1][2] = sin(tilt);
    tip.matrix[2][1] = -sin(tilt); tip.matrix[2][2] = cos(tilt);
    scale.matrix[0][0] = scale.matrix[1][1] = scale.matrix[2][2] = 1.6;
    // The shift sits in the last row next to the scale, so it is not scaled itself. Leaving the
    // tilt aside, bone heights of 2 to 9 become -2.8 to 8.4, inside the view.
    scale.matrix[3][1] = -6.0;
    hostState(camera * spin * tip * scale);
    drawNode(bone, M3dView::kActive);
    glFinish();

    std::vector<unsigned char> read(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    // The pixels read through OpenGL must equal the OSMesa buffer byte for byte, which holds
    // because both are RGBA with the bottom row first.
    EXPECT_EQ(read, pixels_);
    int lit = 0;
    // Red must match exactly, while green and blue may be off by one, as 0.1 * 255 = 25.5 can
    // round either way.
    for (int i = 0; i < kSize * kSize; ++i)
        lit += read[4 * i] == 255 && abs(read[4 * i + 1] - 204) <= 1 && abs(read[4 * i + 2] - 26) <= 1;
    EXPECT_GT(lit, 300) << "pixels in the bone's colour";

    // OpenGL's rows run bottom-up.
    QImage image(read.data(), kSize, kSize, kSize * 4, QImage::Format_RGBA8888);
    const QString dir = QStringLiteral(QUARLIN_TEST_ARTIFACTS);
    ASSERT_TRUE(QDir().mkpath(dir));
    // The image uses the memory of read without copying it, and mirrored() returns a new image
    // with the rows flipped.
    EXPECT_TRUE(image.mirrored().save(dir + "/bone_shape.png"));
}

TEST_F(BoneDrawing, BoneMatrixFromThePlugOrItsSource)
{
    Bone bone;
    const MObject node = bone.instance.node();
    const MObject& boneMatrix = host_side::boneShapeAttribute(kBoneShapeBoneMatrix);
    // The two matrices differ in several entries, so the result shows plainly which one was
    // returned.
    MMatrix own, source;
    own.matrix[3][0] = 5;
    source.matrix[3][1] = -2;
    source.matrix[0][0] = 3;
    hosttest::sceneInstance(node)->handle(MPlug(node, boneMatrix)).set(own);
    // With nothing connected, the value stored on the node itself is returned.
    EXPECT_TRUE(matrixFromPlugOrSource(node, boneMatrix) == own);

    const MObject driver = hosttest::createTransform("driver");
    const MPlug world(driver, hosttest::transformAttribute("worldMatrix"));
    hosttest::sceneInstance(driver)->handle(world).set(source);
    ASSERT_EQ(hosttest::connect(world, MPlug(node, boneMatrix)), MStatus::kSuccess);
    // The node still holds its own matrix, so this shows that a connected source takes precedence
    // over it.
    EXPECT_TRUE(matrixFromPlugOrSource(node, boneMatrix) == source);
    hosttest::deleteNodes({driver});

    // Not matrix data: the identity.
    EXPECT_TRUE(matrixFromPlugOrSource(node, host_side::boneShapeAttribute(kBoneShapeRingSize)) == MMatrix());
}

TEST(BoneShapeParts, SplineFrameMatrixPlacesTheRing)
{
    // A segment along +Y: at t = 0.5 the point is (0, 1.5, 0) and the
    // derivative (0, 3, 0); +X turns onto +Y (90 degrees about +Z), scale 2.
    const Point3 p[4] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
    // Rows are the images of the axes: X goes to (0, 2, 0) and Y to (-2, 0, 0), both scaled by 2.
    // The last row is the point on the curve and is not scaled.
    const MMatrix m = splineFrameMatrix(segment(p), 0.5, 2.0);
    const double expected[4][4] = {{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {0, 1.5, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.matrix[r][c], expected[r][c], 1e-12) << r << "," << c;
}

TEST(BoneShapeParts, WireMeshesBuiltAtLoad)
{
    // These tests use no fixture and need no OpenGL context, as they look only at the stored
    // arrays.
    for (const WireMesh& mesh : wireMeshes) {
        // Twelve points per ring, numbered in order and shared by all three rings. Each ring then
        // holds 36 doubles, three per point.
        ASSERT_EQ(mesh.indices.size(), 12u);
        for (uint16_t k = 0; k < 12; ++k)
            EXPECT_EQ(mesh.indices[k], k);
        ASSERT_EQ(mesh.rings.size(), 3u);
        for (const std::vector<double>& ring : mesh.rings)
            ASSERT_EQ(ring.size(), 36u);
        // Point 3 is at a quarter turn (sin 1, cos 0); point 6 at a half.
        const double* r0 = &mesh.rings[0][9];
        // Points start at offset 3 k, so offset 9 is point 3. Computed sines and cosines are
        // compared within 1e-15, while the coordinate across the ring's plane must be exactly 0.
        EXPECT_NEAR(r0[0], 1, 1e-15);
        EXPECT_NEAR(r0[1], 0, 1e-15);
        EXPECT_EQ(r0[2], 0);
        const double* r1 = &mesh.rings[1][18];
        // Ring 1 lies in the YZ plane as (0, sin, cos). Half a turn gives (0, 0, -1), up to
        // rounding in the sine.
        EXPECT_EQ(r1[0], 0);
        EXPECT_NEAR(r1[1], 0, 1e-15);
        EXPECT_NEAR(r1[2], -1, 1e-15);
        const double* r2 = &mesh.rings[2][3];  // point 1: 30 degrees
        // Ring 2 lies in the XZ plane as (sin, 0, cos), so 30 degrees gives 0.5 and half the
        // square root of 3.
        EXPECT_NEAR(r2[0], 0.5, 1e-15);
        EXPECT_EQ(r2[1], 0);
        EXPECT_NEAR(r2[2], sqrt(3.0) / 2, 1e-15);
    }
}

TEST(BoneShapeParts, WireMeshSizes)
{
    struct Case {
        int n;
        size_t points;
    };
    // Beyond 65536 points the 16-bit indices would wrap: refused like n < 1.
    const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {5, 5}, {65536, 65536}, {65537, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        WireMesh mesh;
        // Filling the mesh first shows that a build replaces old contents and does not append to
        // them, also when the new size is refused. Both forms of the call, by pointer and by
        // reference, are used.
        buildWireMesh(&mesh, 4, 1.0);  // replaced by the next build
        buildWireMesh(mesh, c.n, 2.0);
        EXPECT_EQ(mesh.indices.size(), c.points);
        // A refused size still leaves three rings, each of them empty.
        ASSERT_EQ(mesh.rings.size(), 3u);
        for (const std::vector<double>& ring : mesh.rings)
            EXPECT_EQ(ring.size(), 3 * c.points);
        // Calling back() on an empty vector is undefined, so refused sizes skip this check.
        if (c.points > 0) {
            EXPECT_EQ(mesh.indices.back(), static_cast<uint16_t>(c.points - 1));
        }
        destroyWireMesh(mesh);
        EXPECT_TRUE(mesh.rings.empty());
        EXPECT_TRUE(mesh.indices.empty());
    }
}

TEST(BoneShapeParts, WireSphereArrays)
{
    const int n = 4;
    // Three circles of n points need 9 n floats, and their lines need 6 n indices. The few extra
    // elements hold marker values that would show a write past the end.
    std::vector<float> vertices(9 * n + 3, -7.0f);
    std::vector<uint32_t> indices(6 * n + 2, 99);
    buildWireSphereArrays(vertices.data(), indices.data(), n, 2.0);
    // Circle j's point k is vertex n j + k; k = 1 is a quarter turn.
    const float expected[3][3] = {{2, 0, 0}, {0, 2, 0}, {2, 0, 0}};
    // With n = 4 the quarter-turn points are vertices 1, 5 and 9, so their coordinates start at
    // floats 3, 15 and 27.
    for (int j = 0; j < 3; ++j)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(vertices[3 * (n * j + 1) + a], expected[j][a], 1e-6) << j;
    // Each circle takes 2 n = 8 indices, so circle 2 starts at 16. Its vertices are 8 to 11,
    // joined in pairs, with the last pair closing the loop back to 8.
    const std::vector<uint32_t> circle2(indices.begin() + 16, indices.begin() + 24);
    EXPECT_EQ(circle2, (std::vector<uint32_t>{8, 9, 9, 10, 10, 11, 11, 8}));
    EXPECT_EQ(vertices[9 * n], -7.0f);  // nothing past the arrays
    EXPECT_EQ(indices[6 * n], 99u);
    buildWireSphereArrays(vertices.data(), indices.data(), 0, 2.0);
    // With n = 0 the first index keeps the 0 it got from the build above.
    EXPECT_EQ(indices[0], 0u);
}

}  // namespace
