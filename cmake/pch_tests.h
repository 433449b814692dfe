#pragma once
// The test binaries' precompiled header (clang builds), after pch.h and
// pch_clang.h: GoogleTest and the Qt classes most tests use.
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>
