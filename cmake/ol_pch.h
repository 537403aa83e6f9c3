// Precompiled header: the Qt and standard headers nearly every unit includes.
// Only per-class Qt headers; never module umbrellas.
#pragma once
#ifdef __cplusplus
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#endif
