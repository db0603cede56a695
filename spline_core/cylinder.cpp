// cylinder.cpp: set-up, release, construction, twist and text dump of a cylinder.
#include "spline_core/cylinder.h"

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/spline_ops.h"
#include "spline_core/status.h"
#include "spline_core/volume_tree.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Tolerance that value_spline_y_at hands to spline_param_at_x when it looks up the parameter for a
// given x.
const double kValueTolerance = 1e-6;

// The bone parameters of the rings: given per ring, or derived from the
// bone fractions at equal arc-length shares.
struct RingTask {
    Velmora_Cylinder* cylinder;
    double radius;
    const double* ring_bone_params;  // per ring, or null
    const double* fractions;         // uniform spacing, or null
};

// Loop body for one ring, run through parallel_for. A non-null fractions selects uniform spacing;
// otherwise ring_bone_params must hold an entry for this ring. The remaining callback arguments
// are not used.
void ring_task(int ring, void* data, void*, void (*)(void*), void (*)(void*))
{
    const RingTask* task = static_cast<const RingTask*>(data);
    Velmora_Cylinder* c = task->cylinder;
    double b;
    if (task->fractions) {
        // A single ring sits at the start (there is no step to divide by).
        double f = c->cross_sections > 1 ? ring * (1.0 / (c->cross_sections - 1)) : 0.0;
        // With 5 cross sections, ring 2 asks for the bone parameter at fraction 0.5 of the arc
        // length, and ring 4 for the one at 1.0.
        b = fraction_to_bone_param(c->spline, task->fractions, f);
    } else {
        b = task->ring_bone_params[ring];
    }
    compute_cylinder_ring(c, ring, task->radius, b);
}

// Loop body for one binding, addressed by its flat index. It reads base_position and offset, so
// the rings must be complete before this runs.
void closest_task(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Velmora_Cylinder* c = static_cast<Velmora_Cylinder*>(data);
    cylinder_binding* s = &c->bindings[index];
    point p;
    binding_surface_point(&p, s);
    s->closest_param = groundskeeper_willie(c->spline, &p);
}

// Keys (cached arc length at frame_data[k].param, value, 0) for every
// frame_data entry; value = bulge or twist.
int build_frame_value_spline(_pws* out, const _pws* spline, int use_bulge)
{
    int32_t n = spline->num_frame_data;
    if (!spline->frame_data || n < 1)
        return STATUS_DEGENERATE_INPUT;
    // The count is passed to build_value_spline as int16_t, so anything above 32767 is refused
    // before the narrowing cast.
    if (n > INT16_MAX)
        return STATUS_COUNT_TOO_LARGE;
    point* keys = core_alloc<point>(n);
    if (!keys)
        return STATUS_ALLOCATION_FAILED;
    for (int32_t k = 0; k < n; ++k) {
        const frame_data* d = &spline->frame_data[k];
        // Arc length is the x of the value spline, so a later lookup must turn its spline
        // parameter into a length first, as cylinder_twist_at does.
        point_set(&keys[k], spline_cached_length_at(spline, d->param), use_bulge ? d->bulge : d->twist, 0.0);
    }
    int status = build_value_spline(out, keys, static_cast<int16_t>(n));
    free(keys);
    return status;
}

}  // namespace

// ---- records -----------------------------------------------------------------

void init_cylinder(Velmora_Cylinder* cylinder)
{
    // Puts the record in a state that dr_marvin_monroe can release. The radius and the twist
    // interpolation type are not set here.
    cylinder->spline = nullptr;
    cylinder->bindings = nullptr;
    cylinder->cross_sections = 0;
    cylinder->radial_sections = 0;
    kent_brockman(&cylinder->bulge_spline);
    kent_brockman(&cylinder->joint_twist_spline);
    kent_brockman(&cylinder->attr_twist_spline);
}

// Sizes the array from the section counts, which must already be set. The old pointer is
// overwritten without being freed, so release a held array with eddie_and_lou first.
int alloc_cylinder_bindings(Velmora_Cylinder* cylinder)
{
    int32_t count = cylinder_sample_count(cylinder);
    cylinder->bindings = nullptr;
    if (count < 1)
        return STATUS_OK;  // nothing to hold
    cylinder->bindings = core_alloc<cylinder_binding>(count);
    return cylinder->bindings ? STATUS_OK : STATUS_ALLOCATION_FAILED;
}

// Frees only the sample array. Nulling the pointer makes a second call harmless, since free
// accepts null.
void eddie_and_lou(Velmora_Cylinder* cylinder)
{
    free(cylinder->bindings);
    cylinder->bindings = nullptr;
}

// Releases the bindings and the three value splines, which belong to the cylinder. The main spline
// is borrowed, so only its pointer is dropped. The return value is that of fflush (0 or EOF), not
// a status code.
int dr_marvin_monroe(Velmora_Cylinder* cylinder)
{
    eddie_and_lou(cylinder);
    free_spline(&cylinder->bulge_spline);
    free_spline(&cylinder->joint_twist_spline);
    free_spline(&cylinder->attr_twist_spline);
    cylinder->spline = nullptr;
    return fflush(stdout);
}

// The product is 32-bit; bill_and_marty rejects larger grids before it gets here.
int32_t cylinder_sample_count(const Velmora_Cylinder* cylinder)
{
    return cylinder->radial_sections * cylinder->cross_sections;
}

// Uses the current offset, not original_offset, so a changed offset moves the surface point.
void binding_surface_point(point* out, const cylinder_binding* sample)
{
    point_set(out, sample->base_position.x + sample->offset.x, sample->base_position.y + sample->offset.y,
              sample->base_position.z + sample->offset.z);
}

double binding_closest_param(const cylinder_binding* sample)
{
    return sample->closest_param;
}

// ---- construction --------------------------------------------------------------

void bone_length_fractions(double* fractions, const _pws* spline)
{
    // Each entry is the share of the total arc length that lies before the bone's start. Bones of
    // lengths 2, 3 and 5 starting at the spline's start give 0, 0.2 and 0.5.
    double total = spline_length_at(spline, 1.0);
    for (int32_t k = 0; k < spline->num_bones; ++k)
        fractions[k] = spline_length_at(spline, spline->bone_start_params[k]) / total;
}

// Maps an arc-length fraction to bone index plus the position within that bone. With F = 0, 0.2,
// 0.5, a fraction of 0.35 falls in bone 1 and gives 1 + 0.15 / 0.3 = 1.5, while 0.75 gives 2.5. F
// must be ascending.
double fraction_to_bone_param(const _pws* spline, const double* F, double f)
{
    int32_t n = spline->num_bones;
    // The strict comparison steps over later bones of zero length, whose start equals the next
    // start, so they never become the divisor.
    for (int32_t k = 0; k + 1 < n; ++k)
        if (F[k + 1] > f)
            return k + (f - F[k]) / (F[k + 1] - F[k]);
    // F holds only bone starts, so the last bone's end is taken as 1.0.
    double rest = 1.0 - F[n - 1];
    if (rest == 0.0)  // the last bone has no length: nothing to share out, it ends at once
        return n;
    return (n - 1) + (f - F[n - 1]) / rest;
}

// Fills one sample on every radial line for this ring. The frame and base point are computed once
// and shared, and only the offset differs between lines. The bindings must be allocated and the
// section counts set beforehand.
void compute_cylinder_ring(Velmora_Cylinder* cylinder, int32_t ring, double radius, double bone_param)
{
    const _pws* spline = cylinder->spline;
    int32_t n = cylinder->cross_sections;
    int32_t lines = cylinder->radial_sections;
    double t = squeakyvoiced_teen(spline, bone_param);
    frame f;
    f.spline_param = t;  // kept when the frame is transported between cache samples
    spline_frame_at(&f, spline, t);
    point base;
    the_happy_little_elves(&base, spline, t);
    base.w = 1.0;
    for (int32_t l = 0; l < lines; ++l) {
        cylinder_binding* s = &cylinder->bindings[l * n + ring];
        s->base_param = t;
        s->ring_bone_param = bone_param;
        s->frame = f;
        double a = static_cast<double>(l) / lines * kTwoPi;
        vec3 c, b;
        vec3_scale(&c, &f.normal, cos(a));
        vec3_scale(&b, &f.binormal, sin(a));
        vec3_add(&c, &c, &b);
        vec3_scale(&s->offset, &c, radius);
        s->spline = cylinder->spline;
        s->base_position = base;
        // Keeps the offset as constructed, separate from the working one, together with a copy
        // divided by the radius.
        s->original_offset = s->offset;
        vec3_scale(&s->normalized_original_offset, &s->original_offset, 1.0 / radius);
    }
}

// The spline passed in must be the one in cylinder->spline: the fractions are computed from the
// argument, but ring_task maps them through the cylinder's pointer.
int compute_uniform_rings(Velmora_Cylinder* cylinder, _pws* spline, int32_t cross_sections, double radius)
{
    if (spline->num_bones < 1 || !spline->bone_start_params)
        return STATUS_DEGENERATE_INPUT;  // no bone to place a ring on
    double* fractions = core_alloc<double>(spline->num_bones);
    if (!fractions)
        return STATUS_ALLOCATION_FAILED;
    bone_length_fractions(fractions, spline);
    RingTask task = {cylinder, radius, nullptr, fractions};
    parallel_for(0, cross_sections, &task, ring_task);
    // The tasks read this array and the RingTask on the stack, so this relies on parallel_for
    // returning only after every ring is done.
    free(fractions);
    return STATUS_OK;
}

int build_joint_twist_spline(_pws* value_spline, const _pws* spline)
{
    int32_t n = spline->num_joint_frame_adjustments;
    const double* A = spline->joint_frame_adjustments;
    if (!A || n < 1 || !spline->frame_data || spline->num_frame_data < 1)
        return STATUS_DEGENERATE_INPUT;
    if (n > INT16_MAX)
        return STATUS_COUNT_TOO_LARGE;
    point* keys = core_alloc<point>(n);
    if (!keys)
        return STATUS_ALLOCATION_FAILED;
    // The first adjustment goes to frame_data[0] whether or not that entry is flagged; the later
    // ones go to flagged entries in order. With flags on entries 2 and 5, A[0], A[1] and A[2] land
    // on entries 0, 2 and 5.
    point_set(&keys[0], spline_cached_length_at(spline, spline->frame_data[0].param), A[0], 0.0);
    int32_t j = 1;
    // The bound on j keeps the writes inside keys; flagged entries beyond the number of
    // adjustments are ignored.
    for (int32_t i = 1; i < spline->num_frame_data && j < n; ++i) {
        const frame_data* d = &spline->frame_data[i];
        if (!d->has_frame_adjustment)
            continue;
        point_set(&keys[j], spline_cached_length_at(spline, d->param), A[j], 0.0);
        ++j;
    }
    // Fewer flagged entries than adjustments: no place for the rest.
    int status = j < n ? STATUS_DEGENERATE_INPUT : build_value_spline(value_spline, keys, static_cast<int16_t>(n));
    free(keys);
    return status;
}

int bill_and_marty(Velmora_Cylinder* cylinder, _pws* spline, int32_t cross_sections, int32_t radial_sections,
                   int32_t uniform, const double* ring_bone_params, double radius)
{
    // The inputs are stored before they are checked, and an error return releases nothing already
    // built. The cylinder should come from init_cylinder, so that dr_marvin_monroe can clean up
    // after a failure at any step.
    cylinder->spline = spline;
    cylinder->cross_sections = cross_sections;
    cylinder->radial_sections = radial_sections;
    cylinder->radius = radius;
    if (cross_sections < 1 || radial_sections < 1 || (!uniform && !ring_bone_params))
        return STATUS_DEGENERATE_INPUT;
    // Widened to 64 bits because the int32_t product could overflow: 50000 by 50000 is 2.5
    // billion, above INT32_MAX.
    if (static_cast<int64_t>(cross_sections) * radial_sections > INT32_MAX)
        return STATUS_COUNT_TOO_LARGE;
    int status = alloc_cylinder_bindings(cylinder);
    if (status != STATUS_OK)
        return status;
    if ((status = build_frame_value_spline(&cylinder->bulge_spline, spline, 1)) != STATUS_OK)
        return status;
    if ((status = build_joint_twist_spline(&cylinder->joint_twist_spline, spline)) != STATUS_OK)
        return status;
    if ((status = build_frame_value_spline(&cylinder->attr_twist_spline, spline, 0)) != STATUS_OK)
        return status;
    // Rings and closest parameters run per index: each writes only its own
    // samples and reads the spline, so the result does not depend on threads.
    if (uniform) {
        if ((status = compute_uniform_rings(cylinder, spline, cross_sections, radius)) != STATUS_OK)
            return status;
    } else {
        RingTask task = {cylinder, radius, ring_bone_params, nullptr};
        parallel_for(0, cross_sections, &task, ring_task);
    }
    // A separate pass after all the rings, since closest_task needs positions that the ring tasks
    // write.
    parallel_for(0, cylinder_sample_count(cylinder), cylinder, closest_task);
    return STATUS_OK;
}

// ---- twist -----------------------------------------------------------------------

int joint_twist_at(double* twist, const _pws* spline, double b, double t)
{
    // Interpolates between the adjustments of the joints around t. t selects the interval and b
    // the position inside it, so both must describe the same place on the spline. The output is
    // left unwritten on failure.
    const double* A = spline->joint_frame_adjustments;
    int32_t count = spline->num_joint_frame_adjustments;
    // The start gives zero twist whatever A[0] holds, while the end gives the last adjustment even
    // if its joint lies before t = 1.
    if (approx_equal(t, 0.0)) {
        *twist = 0.0;
        return STATUS_OK;
    }
    if (approx_equal(t, 1.0)) {
        if (!A || count < 1)
            return STATUS_NO_BRACKETING_SAMPLES;  // no adjustment to give
        *twist = A[count - 1];
        return STATUS_OK;
    }
    const frame_data* fd = spline->frame_data;
    if (!fd || spline->num_frame_data < 2 || !A)
        return STATUS_NO_BRACKETING_SAMPLES;
    // prev is the frame_data index of the previous joint and k the adjustment of the next one, so
    // A[k - 1] belongs to prev. This is the same pairing as in build_joint_twist_spline.
    int32_t prev = 0, k = 1;
    for (int32_t i = 1; i < spline->num_frame_data && k < count; ++i) {
        if (!fd[i].has_frame_adjustment)
            continue;
        if (fd[prev].param <= t && t <= fd[i].param) {
            double b0 = herbert_powell(spline, fd[prev].param);
            double b1 = herbert_powell(spline, fd[i].param);
            if (b1 == b0) {  // both joints at one bone parameter: t sits on them
                *twist = A[k];
                return STATUS_OK;
            }
            // With b0 = 1, b1 = 3 and b = 1.5, u is 0.25, so adjustments of 10 and 30 give 15.
            double u = (b - b0) / (b1 - b0);
            *twist = A[k - 1] + (A[k] - A[k - 1]) * u;
            return STATUS_OK;
        }
        // Advances only at flagged entries, so an interval may span several unflagged ones.
        prev = i;
        ++k;
    }
    return STATUS_NO_BRACKETING_SAMPLES;
}

int cylinder_twist_at(double* twist, const Velmora_Cylinder* cylinder, double b, double t, int use_point_cache,
                      int use_length_cache)
{
    const _pws* spline = cylinder->spline;
    *twist = 0.0;
    int status;
    // Type 1 interpolates directly in bone parameters and ignores both cache flags. Any other
    // value reads the two value splines by arc length. Either way the result is joint twist plus
    // frame twist.
    if (cylinder->twist_interpolation_type == 1) {
        double joint, frame_twist;
        if ((status = joint_twist_at(&joint, spline, b, t)) != STATUS_OK)
            return status;
        if ((status = frame_twist_at(&frame_twist, spline, b, t)) != STATUS_OK)
            return status;
        *twist = joint + frame_twist;
        return STATUS_OK;
    }
    double L = use_length_cache ? spline_cached_length_at(spline, t) : spline_length_at(spline, t);
    double y;
    if ((status = value_spline_y_at(&y, &cylinder->joint_twist_spline, L, use_point_cache)) != STATUS_OK)
        return status;
    *twist = y;
    // If this second lookup fails, the output already holds the joint part alone, so use it only
    // when the status is success.
    if ((status = value_spline_y_at(&y, &cylinder->attr_twist_spline, L, use_point_cache)) != STATUS_OK)
        return status;
    *twist += y;
    return STATUS_OK;
}

int waylon_smithers(double* twist, const Velmora_Cylinder* cylinder, double bone_param, double t)
{
    return cylinder_twist_at(twist, cylinder, bone_param, t, 1, 1);
}

void jasper_beardly(double* bone_params, const Velmora_Cylinder* cylinder)
{
    for (int32_t i = 0; i < cylinder->cross_sections; ++i)
        bone_params[i] = cylinder->bindings[i].ring_bone_param;
}

// ---- text dump -------------------------------------------------------------------

namespace {

void print_vec(FILE* f, const char* p, int n, const char* name, const vec3* v)
{
    fprintf(f, "%s    binding %d %s: %0.12f %0.12f %0.12f\n", p, n, name, v->x, v->y, v->z);
    fflush(f);
}

void print_value(FILE* f, const char* p, int n, const char* name, double v)
{
    fprintf(f, "%s    binding %d %s: %f\n", p, n, name, v);
    fflush(f);
}

}  // namespace

void print_cylinder(FILE* f, const Velmora_Cylinder* c, const char* prefix)
{
    const char* p = prefix ? prefix : "";
    char nested[500];
    // The nested dump is indented by two more spaces; snprintf cuts a prefix too long for the
    // buffer instead of overrunning it.
    snprintf(nested, sizeof nested, "%s  ", p);
    fprintf(f, "%sradial sections: %d\n", p, c->radial_sections);
    fflush(f);
    fprintf(f, "%scross sections: %d\n", p, c->cross_sections);
    fflush(f);
    fprintf(f, "%sradius: %f\n", p, c->radius);
    fflush(f);
    fprintf(f, "%stwist interpolation type: %d\n", p, c->twist_interpolation_type);
    fflush(f);
    const struct {
        const char* name;
        const _pws* spline;
    } splines[4] = {{"spline", c->spline},
                    {"bulge_spline", &c->bulge_spline},
                    {"joint_twist_spline", &c->joint_twist_spline},
                    {"attr_twist_spline", &c->attr_twist_spline}};
    for (const auto& s : splines) {
        fprintf(f, "%s%s:\n", p, s.name);
        fflush(f);
        // Only the borrowed main spline can be null here, as the other three entries are addresses
        // of members. Its heading is still printed.
        if (s.spline)
            print_spline(f, s.spline, nested);
    }
    fprintf(f, "%sbindings:\n", p);
    fflush(f);
    // A null array ends the loop at once, so a cylinder without bindings can still be dumped.
    for (int32_t l = 0; c->bindings && l < c->radial_sections; ++l) {
        fprintf(f, "%s  line %d\n", p, l);
        fflush(f);
        for (int32_t i = 0; i < c->cross_sections; ++i) {
            // The printed number is the flat index used by compute_cylinder_ring, so it can be
            // matched to an element of bindings.
            int n = l * c->cross_sections + i;
            const cylinder_binding* s = &c->bindings[n];
            print_vec(f, p, n, "base_position", &s->base_position);
            print_value(f, p, n, "base_param", s->base_param);
            print_vec(f, p, n, "offset", &s->offset);
            print_vec(f, p, n, "original_offset", &s->original_offset);
            print_vec(f, p, n, "normalized_original_offset", &s->normalized_original_offset);
            print_value(f, p, n, "closest_param", s->closest_param);
            print_vec(f, p, n, "frame tangent", &s->frame.tangent);
            print_vec(f, p, n, "frame normal", &s->frame.normal);
            print_vec(f, p, n, "frame binormal", &s->frame.binormal);
            print_value(f, p, n, "frame spline_param", s->frame.spline_param);
        }
    }
}

// ---- value splines ---------------------------------------------------------------

int value_spline_y_at(double* out, const _pws* value_spline, double X, int use_point_cache)
{
    double s;
    // Finds the parameter where the spline's x equals X, then returns the y at that parameter,
    // from the cached or the exact point. The output stays untouched when no parameter is found.
    int status = spline_param_at_x(&s, value_spline, X, kValueTolerance);
    if (status != STATUS_OK)
        return status;
    point p;
    if (use_point_cache)
        the_happy_little_elves(&p, value_spline, s);
    else
        spline_point_exact(&p, value_spline, s);
    *out = p.y;
    return STATUS_OK;
}
