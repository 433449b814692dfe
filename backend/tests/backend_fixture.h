#pragma once
// Shared helpers of the backend's own tests.

#include "LocalBackendFixture.h"

#include <QRegularExpression>
#include <QUrl>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tolvane::backend::testing {

class BackendTest : public ::testing::Test {
 protected:
  LocalBackendFixture fx;
  QString token;
  void SetUp() override { token = fx.signIn(fx.admin()); }

  HttpResult get(const QString& pathAndQuery, const QString& tok, QList<QPair<QByteArray, QByteArray>> h = {}) {
    return fx.request("GET", pathAndQuery, {}, tok, h);
  }
  HttpResult send(const QByteArray& method, const QString& path, const Json& body, const QString& tok,
                  QList<QPair<QByteArray, QByteArray>> h = {{"Prefer", "return=representation"}}) {
    return fx.request(method, path, jsonText(body).toUtf8(), tok, h);
  }
  // Inserts a row as the given user and returns the stored row.
  Json add(const QString& table, const Json& row, const QString& tok) {
    auto r = send("POST", QStringLiteral("/rest/v1/%1?select=*").arg(table), row, tok,
                  {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json();
  }
};

}  // namespace tolvane::backend::testing
