// One file's preview made off the GUI thread: its conversion in memory and
// the pairing of its lines, so that a large file does not hold the window.
// Only the newest request is answered.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <vector>

#include "preview_lines.h"
#include "tree.h"
#include "tree_survey.h"

namespace mcuclean::project {

class PreviewLoader : public QObject {
  Q_OBJECT
 public:
  explicit PreviewLoader(QObject* parent = nullptr);
  ~PreviewLoader() override;  // waits for the preview in hand

  // Makes the preview of `file` with the options of `request`; an earlier
  // request not yet answered never is.
  void load(const tree::Request& request, const tree::SurveyedFile& file);

 signals:
  // On the GUI thread, for the newest request only.
  void loaded(const tree::FilePreview& preview, const std::vector<PreviewLine>& lines);
  void failed(const QString& failure);

 private:
  QThreadPool pool_;
  std::atomic<uint64_t> newest_{0};
};

}  // namespace mcuclean::project
