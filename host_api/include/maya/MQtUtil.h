// MQtUtil: conversions between the host's texts and Qt's.
#pragma once

#include <maya/MString.h>

class QString;

class MQtUtil {
public:
    // The text as UTF-8.
    static MString toMString(const QString& qstr);
};
