/*
 * Formats the what() text once, at construction, from code_ and message_, which must be declared
 * before what_.
 */
#include "export/TamarindException.h"

TamarindException::TamarindException(int code, QString message)
    : code_(code)
    , message_(std::move(message))
    , what_(toString().toStdString())
{
}

QString TamarindException::toString() const
{
    return QStringLiteral("TamarindException(%1): %2").arg(code_).arg(message_);
}
