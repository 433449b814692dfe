#pragma once
// The demo practice's two server functions:
// - `leave_demo_practice` {"confirm": kLeaveDemoConfirmWord}: for an
//   administrator of a practice whose `start_mode` is "demo" only. Deletes
//   the practice's rows of every practice table except the office row, the
//   user profiles, the invitations and the devices (so every access stays),
//   with the practice's stored files; then writes `start_mode` "own" and
//   `onboarding_completed_at` null. Answers {"ok": true, "failed": {…}},
//   where `failed` names each table whose rows could not all be deleted.
//   The confirmation word only guards against a call by mistake.
// - `submit_patient_review_feedback` {"office_id", "message"}: stores one
//   feedback text of a patient in `patient_review_feedback` for a member of
//   that practice; the message is trimmed, not empty, at most 4,000
//   characters. A practice submits at most kReviewFeedbackPerWindow of them
//   within kReviewFeedbackWindowMs (429 "over_request_rate_limit"), counted
//   by every server process on one PostgreSQL database together.

#include <QString>

#include <functional>

namespace tolvane::backend {

class Engine;
class FunctionRegistry;

inline constexpr char kLeaveDemoConfirmWord[] = "LEAVE_DEMO";
inline constexpr int kReviewFeedbackLimit = 4000;
// Feedback texts one practice may submit within kReviewFeedbackWindowMs.
inline constexpr int kReviewFeedbackPerWindow = 20;
inline constexpr qint64 kReviewFeedbackWindowMs = 10 * 60 * 1000;

// `removeFiles` deletes every stored object of a practice and answers how
// many could not be deleted.
void installDemoFunctions(FunctionRegistry& functions, Engine& engine, std::function<int(qint64 office)> removeFiles);

}  // namespace tolvane::backend
