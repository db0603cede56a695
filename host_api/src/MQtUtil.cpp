/*
 * Converts Qt strings to MString as UTF-8, passing the byte length explicitly.
 */
#include <maya/MQtUtil.h>

#include <QByteArray>
#include <QString>

MString MQtUtil::toMString(const QString& qstr)
{
    const QByteArray utf8 = qstr.toUtf8();
    return MString(utf8.constData(), utf8.size());
}
