#pragma once
// The records area's entries for the application's start-up: the media
// service and the record views the patient page hosts.

namespace tolvane::records {

void installRecordsRegistrations();

}  // namespace tolvane::records
