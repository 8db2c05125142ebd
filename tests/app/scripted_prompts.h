// Prompts that a test answers in advance and that record what the window
// asked and told.
#pragma once

#include <QString>
#include <QTest>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "prompts.h"

namespace mcuclean::testing {

struct FilePromptCall {
  std::string startPath;
  FilePromptSettings settings;
};

struct Shown {
  QString caption;
  QString text;
};

class ScriptedPrompts final : public Prompts {
 public:
  // The next file prompt is confirmed with `path` (bytes).
  void setNextFileName(std::string path) { answers_.push_back(std::move(path)); }
  // The next file prompt is cancelled.
  void setNextCancel() { answers_.push_back(std::nullopt); }

  bool promptForFile(QWidget*, std::string& path, const FilePromptSettings& settings) override {
    prompts.push_back({path, settings});
    if (answers_.empty()) {
      unanswered = true;
      return false;
    }
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    if (!answer) return false;
    path = std::move(*answer);
    return true;
  }
  void showMessage(QWidget*, const QString& caption, const QString& text) override {
    messages.push_back({caption, text});
  }
  void showError(QWidget*, const QString& caption, const QString& text) override {
    errors.push_back({caption, text});
  }

  std::vector<FilePromptCall> prompts;
  std::vector<Shown> messages;
  std::vector<Shown> errors;
  bool unanswered = false;  // a prompt came that the test had not answered

 private:
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace mcuclean::testing
