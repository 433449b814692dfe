#pragma once
// The paper formats of the appointment papers a practice hands its
// patients (the appointment overview; the treatment confirmation is A4).

namespace tolvane::documents {

enum class PaperFormat { a4, a5, a6 };

}  // namespace tolvane::documents
