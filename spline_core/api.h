// api.h: the marker for the library's exported functions. Everything not
// marked is hidden; exports have plain C names and default visibility.
#pragma once

#define QUARLIN_EXPORT extern "C" __attribute__((visibility("default")))
