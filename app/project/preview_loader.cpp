#include "preview_loader.h"

#include <QMetaObject>

namespace mcuclean::project {

PreviewLoader::PreviewLoader(QObject* parent) : QObject(parent) { pool_.setMaxThreadCount(1); }

PreviewLoader::~PreviewLoader() {
  ++newest_;
  pool_.waitForDone();
}

void PreviewLoader::load(const tree::Request& request, const tree::SurveyedFile& file) {
  const uint64_t asked = ++newest_;
  tree::Request own = request;
  own.observer = nullptr;
  pool_.start([this, asked, request = std::move(own), file] {
    if (newest_ != asked) return;
    tree::FolderCursor cursor;
    std::variant<tree::FilePreview, tree::FileFailure> got =
        tree::previewFile(request, file, cursor);
    if (const tree::FileFailure* failure = std::get_if<tree::FileFailure>(&got)) {
      const QString text = QString::fromStdString(failure->text);
      QMetaObject::invokeMethod(
          this,
          [this, asked, text] {
            if (newest_ == asked) emit failed(text);
          },
          Qt::QueuedConnection);
      return;
    }
    tree::FilePreview preview = std::move(std::get<tree::FilePreview>(got));
    std::vector<PreviewLine> lines = pairLines(preview.source, preview.output, preview.warnings);
    QMetaObject::invokeMethod(
        this,
        [this, asked, preview = std::move(preview), lines = std::move(lines)] {
          if (newest_ == asked) emit loaded(preview, lines);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace mcuclean::project
