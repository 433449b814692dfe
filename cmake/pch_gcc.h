#pragma once
// More of the precompiled header in the GCC builds (the application of
// scripts/run, the benchmarks, CI's build of the program a user runs): the
// standard library, Qt Core and Widgets, QCoro and JSON headers that most
// files include. GCC loads its precompiled header whole into every
// translation unit; with the unity batches nearly every batch includes all
// of these anyway, so each batch maps them instead of parsing them again.
// Only outside headers belong here (an edit rebuilds everything), and only
// those that many files include.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <QApplication>
#include <QColor>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoro/QCoroTask>
