// status.h: the status codes returned by the library's functions.
//
// One space of int codes shared by the spline core and the host layer:
// 0 is success, every other code has exactly one meaning, and the host layer
// passes the core's codes on unchanged.
#pragma once

enum {
    STATUS_OK = 0,
    STATUS_ALLOCATION_FAILED = 1,         // an allocation failed
    STATUS_BSPLINE_PARAM_OUT_OF_RANGE = 2, // B-spline parameter outside the knot range [0, 1]
    STATUS_NO_BRACKETING_SAMPLES = 3,     // no pair of joints / frame_data samples brackets the parameter
    STATUS_RAY_PARALLEL_TO_PLANE = 6,     // a ray is parallel to a plane
    STATUS_TOO_MANY_INTERSECTIONS = 7,    // more than 100 self-intersections
    STATUS_WALK_NOT_SETTLED = 8,          // the surface walk reached its 100th step without settling
    STATUS_SEGMENTS_PARALLEL = 10,        // two segments are parallel
    STATUS_FIRST_CONTROL_NOT_JOINT = 11,  // the first control of the spline node's chain is not a joint
    STATUS_LAST_CONTROL_NOT_JOINT = 12,   // the last control / last frame_data entry is not a joint
    STATUS_ZERO_DERIVATIVE = 13,          // the first derivative of a segment has length 0
    STATUS_ZERO_VERTEX_NORMAL = 15,       // a vertex normal has length 0
    STATUS_JOINED_SEGMENT_COUNT = 16,     // the joined spline does not have n + G - 2 segments
    STATUS_JOINT_TOUCHES_NEIGHBOUR = 17,  // a joint lies within 1e-7 of a neighbouring control when joining
    STATUS_NO_SUCH_JOINT = 18,            // the requested joint is not among the frame_data samples
    STATUS_LU_FAILED = 21,                // the LAPACK LU factorisation failed
    STATUS_NOT_CONVERGED = 22,            // Newton did not converge in 20 steps, or no value segment holds x
    STATUS_TOO_FEW_CONTROLS = 23,         // the control array has fewer than 2 elements
    STATUS_CONTROL_INDICES = 24,          // the control array's indices are not exactly 0 to n - 1
    STATUS_ZERO_RADIUS = 26,              // the deform field's radius is 0
    STATUS_TOO_FEW_CROSS_SECTIONS = 27,   // a cross-section parameter table has fewer than 8 values
    STATUS_EMPTY_DEFORM_FIELD = 28,       // a deform field read by the deformer is empty
    STATUS_CROSS_SECTIONS_DIFFER = 29,    // current and rest cylinders differ in cross_sections
    STATUS_RADIAL_SECTIONS_DIFFER = 30,   // current and rest cylinders differ in radial_sections
    STATUS_PARAMS_DECREASE = 31,          // the spline parameters of the controls decrease
    STATUS_DEGENERATE_INPUT = 32,         // zero-length end chord, equal key x, p1 == p2 or p3 == p4,
                                          // fewer than 2 points or keys to fit,
                                          // B-spline degree outside 0..11 or fewer than degree + 1 points,
                                          // a deformed geometry's world matrix not finite or not invertible
                                          // a radial-basis kernel matrix or row value not finite
    STATUS_IK_TRANSFORM_MISSING = 33,     // an interveningTransforms element is missing
    STATUS_IK_TRANSFORM_TYPE = 34,        // an interveningTransforms element has an unknown transformType
    STATUS_LOCKED_WEIGHTS_OVER_ONE = 35,  // locked (and painted) weights already sum to more than 1
    STATUS_NO_UNLOCKED_WEIGHT = 36,       // unlocked weights all zero and redistribution not allowed
    STATUS_THREAD_POOL_INIT = 37,         // the host's thread pool could not be initialised
    STATUS_CROSS_SECTION_BEYOND_BONES = 38, // last coarse cross-section parameter lies beyond the bones
    STATUS_MISSING_INPUT = 39,            // a required input is missing (also: a spline to split or join has no segments;
                                          // a deformer influence element index, or its weights)
    STATUS_POINT_CACHE_SIZE = 40,         // the point cache is missing or not 32 * 2^k + 1 entries with k <= 9 (volume tree)
    STATUS_COUNT_TOO_LARGE = 41,          // a count does not fit the 16-bit integer it is passed as
    STATUS_UNKNOWN_KERNEL = 42,           // a radial-basis kernel type other than 0 to 3
    STATUS_SIZE_MISMATCH = 43             // an array is smaller than a count or index it must hold: an output
                                          // array, or a delta set / scratch / RBF model of another vertex count,
                                          // deformer weights for fewer points than the geometry has
};
