// Qt's PDF view for the PDF viewer's pages: a module of its own, loaded at
// the first viewer (officedocuments/viewer/PdfPagesView.cpp), that uses only
// Qt's functions.
#include "officedocuments/viewer/PdfPagesView.h"

#include <QMargins>
#include <QPdfView>

extern "C" __attribute__((visibility("default"))) QWidget* tolvane_pdf_pages_view(int version, QWidget* parent,
                                                                                   QPdfDocument* document) {
  if (version != tolvane::officedocs::kPdfPagesViewInterface) return nullptr;
  auto* view = new QPdfView(parent);
  view->setPageMode(QPdfView::PageMode::MultiPage);
  view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  view->setDocument(document);
  view->setFrameShape(QFrame::NoFrame);
  view->setDocumentMargins(QMargins(0, 0, 0, 0));
  return view;
}
