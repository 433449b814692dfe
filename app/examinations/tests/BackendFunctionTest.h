#pragma once
// A client signed in to the local backend as the practice's administrator,
// whose edge function a test answers, keeping the bodies it was called with.

#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"
#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"

#include <QList>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>

namespace tolvane::examinations {

class BackendFunctionTest : public ::testing::Test {
 protected:
  BackendFunctionTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    tolvane::testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // The function `name` answers `reply` to every call.
  void answerFunction(const char* name, backend::HttpReply reply) {
    fx.backend().functions().add(name, backend::FunctionEntry{[this, reply](const backend::FunctionCall& c) {
                                                                bodies << c.body;
                                                                return reply;
                                                              },
                                                              true});
  }
  backend::LocalBackendFixture fx;
  BackendClient client;
  QList<Json> bodies;
};

}  // namespace tolvane::examinations
