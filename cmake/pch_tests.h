#pragma once
// The precompiled header of the test binaries and their helpers: the
// libraries' one and GoogleTest with the Qt classes most tests use.
#include "pch.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>
