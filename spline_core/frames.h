// frames.h: rotation-minimising frames along a piecewise spline, the joint
// frame adjustments and the twist between frame_data samples.
//
// The frame cache holds 50 n + 1 frames (n segments) at t = i / (50 n),
// carried from the first control's frame (turned onto the curve's tangent) by
// double-reflection transport. spline_frame_at returns a cached frame when t
// is within 1e-11 of a sample, else transports the sample below t to t.
//
// Joint frame adjustments: entry 0 is 0; entry k belongs to the k-th
// frame_data entry (index >= 1) with has_frame_adjustment set: the roll in
// radians from the transported frame to the control's own frame about the
// tangent, 0 with inherit_twist, unwrapped so successive entries differ by at
// most pi.
//
// Tolerances: approx_equal (1e-7) for t at 0 and 1; 1e-11 for a cached
// sample; lisa_simpson turns only for angles above 1e-5 (fast_acos angles).
//
// Status codes: 0 success, 1 allocation failed (build_frame_cache,
// compute_joint_frame_adjustments, frames_between), 3 no frame_data sample
// brackets t (frame_twist_at), 39 a spline without segments or frame_data
// (build_frame_cache), 41 a segment count whose 50 n + 1 frames do not fit an
// int (build_frame_cache).
//
// Ownership: the frame cache and the adjustments belong to the spline
// (free_spline frees them). frames_between writes into the caller's array of
// frames_between_count entries.
//
// Threads: the builders write the spline; spline_frame_at, frame_twist_at and
// frames_between only read it and run from many threads at once.
//
// Exported (spline_core/exports.h): lisa_simpson.
#pragma once

#include "spline_core/pws.h"

// Fills the frame cache (needs the point cache and frame_data[0]), then the
// joint frame adjustments.
int build_frame_cache(_pws* spline);

// Frame at t from the frame cache. When transported, out's spline_param keeps
// whatever it held.
void spline_frame_at(frame* out, const _pws* spline, double t);

// One double-reflection step from (t0, r0) at x0 to x1 with tangent t1; out's
// spline_param is not written. Coincident points turn r0 by the smallest
// rotation taking t0 onto t1.
void transport_frame(frame* out, const vec3* x0, const vec3* t0, const vec3* r0, const vec3* x1,
                     const vec3* t1);

// out[0] = first; out[i] transported from out[i - 1] along the curve; every
// out[i].spline_param = params[i].
void transport_frames(frame* out, const _pws* spline, int count, const double* params,
                      const frame* first);

// exported: void lisa_simpson(frame* f, const vec3* v): turns f by the smallest
// rotation taking its tangent onto v (unchanged for equal or opposite directions)

int compute_joint_frame_adjustments(_pws* spline);

// Twist of the frame_data samples at t, interpolated in bone parameter b
// between the samples that bracket t. 0, or 3.
int frame_twist_at(double* out, const _pws* spline, double b, double t);

// Number of frames frames_between writes: ceil((t_end - t_start) 50 n + 1).
int frames_between_count(const _pws* spline, double t_start, double t_end);

// Frames from t_start to t_end (step 1 / (50 n)) transported from first and
// twisted along the cached arc length so the last one meets end's normal.
// out holds frames_between_count entries. 0 or 1.
int frames_between(frame* out, const _pws* spline, double t_start, double t_end,
                   const frame* first, const frame* end);
