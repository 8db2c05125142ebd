// One file's preview made off the GUI thread: its conversion read a piece at
// a time and the pairing of the lines shown, so that a large file neither
// holds the window nor fills the memory. Only the newest request is answered.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <vector>

#include "shown_preview.h"
#include "tree.h"
#include "tree_survey.h"

namespace mcuclean::project {

class PreviewLoader : public QObject {
  Q_OBJECT
 public:
  explicit PreviewLoader(QObject* parent = nullptr);
  ~PreviewLoader() override;  // waits for the preview in hand

  // Makes the preview of `file` with the options of `request`, the stretch
  // from line first + 1 (see loadShownPreview); an earlier request not yet
  // answered never is.
  void load(const tree::Request& request, const tree::SurveyedFile& file, size_t first = 0);

 signals:
  // On the GUI thread, for the newest request only.
  void loaded(const ShownPreview& preview);
  void failed(const QString& failure);

 private:
  QThreadPool pool_;
  std::atomic<uint64_t> newest_{0};
};

}  // namespace mcuclean::project
