/*
 * Each load takes a fresh number and queues a job on a one-thread pool. The job's result returns
 * to this object's thread by a queued call and is emitted there if its number is still the newest.
 */
#include "preview_loader.h"

#include <QMetaObject>

namespace mcuclean::project {

PreviewLoader::PreviewLoader(QObject* parent) : QObject(parent) { pool_.setMaxThreadCount(1); }

PreviewLoader::~PreviewLoader() {
  // Jobs still queued now return at once, and the wait keeps members alive for the running one.
  ++newest_;
  pool_.waitForDone();
}

void PreviewLoader::load(const tree::Request& request, const tree::SurveyedFile& file,
                         size_t first) {
  const uint64_t asked = ++newest_;
  tree::Request own = request;
  // The job runs after this call has returned, so it does not carry the caller's observer along.
  own.observer = nullptr;
  pool_.start([this, asked, request = std::move(own), file, first] {
    if (newest_ != asked) return;
    std::variant<ShownPreview, tree::FileFailure> got = loadShownPreview(request, file, first);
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
    ShownPreview shown = std::get<ShownPreview>(std::move(got));
    QMetaObject::invokeMethod(
        this,
        [this, asked, shown = std::move(shown)] {
          if (newest_ == asked) emit loaded(shown);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace mcuclean::project
