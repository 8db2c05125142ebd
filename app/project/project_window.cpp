/*
 * Builds the project window and carries data between its controls, the saved options and three
 * workers. Scan, run and preview each get their request from requestOrSay, which reads the
 * controls afresh and shows the reason when they give none. The scanner, the run and the preview
 * loader answer through signals, whose handlers fill the file tree, the findings, the failure list
 * and the summary line. Files are named by their number in files_, which a new survey replaces. A
 * run cancels the scan first, and closing during a run waits for that run to end.
 */
#include "project_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>
#include <utility>

#include "project_settings.h"
#include "window_host.h"

namespace mcuclean::project {

namespace {

// The designed window's look for its labels and path boxes.
void styleAsHeading(QLabel* label) {
  // Works on copies of the font and palette, so whatever is not changed here stays as the style
  // gave it.
  QFont font = label->font();
  font.setPixelSize(16);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
}

void styleAsPath(QLineEdit* edit) {
  QFont font = edit->font();
  font.setPixelSize(13);
  font.setBold(true);
  edit->setFont(font);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, QColor(0, 0, 0x80));
  edit->setPalette(palette);
}

// Hands back the pointer it was given, so a widget can be made, named and stored in one
// expression. The object name is what findChild and style sheets go by.
template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// Wrapped at the width it is given, never wider: a word longer than that
// line (a path, a pattern) is cut at the edge, and the whole text is in the
// tool tip, rather than widening the window past the screen.
void wrapWithinWidth(QLabel* label) {
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

std::string bytesOfPath(const QString& typed) { return pathBytesOf(typed); }

QString pathOfBytes(const std::string& bytes) { return pathTextOf(bytes); }

// Counts a megabyte as 1,000,000 bytes and keeps one decimal: 2,340,000 bytes give "2.3".
QString megabytes(uint64_t bytes) {
  return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1);
}

constexpr int kRemoverChoices = 4;  // A51, Delphi, C/C++, copy

// Choices 0 to 2 are places in removers(), the order in which addSuffixRow fills the box. Choice 3
// means copy, and so does the -1 of a box with nothing selected.
std::optional<Remover> removerOfChoice(int choice) {
  if (choice < 0 || choice >= 3) return std::nullopt;
  return removers()[static_cast<size_t>(choice)].remover;
}

// The way back from removerOfChoice: no remover, or one that removers() does not list, gives 3,
// the copy entry.
int choiceOfRemover(std::optional<Remover> remover) {
  if (!remover) return 3;
  for (size_t i = 0; i < removers().size(); ++i) {
    if (removers()[i].remover == *remover) return static_cast<int>(i);
  }
  return 3;
}

}  // namespace

// With jobs 0 the machine's ideal thread count is taken, raised to 1 should Qt report less. The
// widgets are made first, then connected, and the remembered options are put in last.
ProjectWindow::ProjectWindow(ProjectPrompts& prompts, QSettings& settings, unsigned jobs)
    : prompts_(prompts),
      settings_(settings),
      jobs_(jobs > 0 ? jobs : static_cast<unsigned>(std::max(1, QThread::idealThreadCount()))) {
  setObjectName(QStringLiteral("ProjectWindow"));
  setWindowTitle(tr("清除项目注解"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(makeFolderRows());

  fileTree = named(new QTreeView(central), "fileTree");
  // The view does not own its model; files_ is a member and outlives this call, as findings_ does
  // for the table below.
  fileTree->setModel(&files_);
  fileTree->setUniformRowHeights(true);
  fileTree->header()->setStretchLastSection(true);
  findingsView = named(new QTableView(central), "findingsView");
  findingsView->setModel(&findings_);
  findingsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  findingsView->setSelectionMode(QAbstractItemView::SingleSelection);
  findingsView->horizontalHeader()->setStretchLastSection(true);
  findingsView->verticalHeader()->hide();
  failuresList = named(new QListWidget(central), "failuresList");
  preview = named(new PreviewPane(central), "preview");
  tabs = named(new QTabWidget(central), "tabs");
  tabs->addTab(fileTree, tr("文件"));
  tabs->addTab(preview, tr("预览"));
  tabs->addTab(findingsView, tr("警告"));
  tabs->addTab(failuresList, tr("失败"));

  auto* middle = new QSplitter(Qt::Horizontal, central);
  middle->addWidget(makeOptions());
  middle->addWidget(tabs);
  // Extra width goes to the tabs at index 1, so the options panel does not grow with the window.
  middle->setStretchFactor(1, 1);
  layout->addWidget(middle, 1);
  layout->addWidget(makeButtons());
  setCentralWidget(central);
  resize(1000, 680);

  // Has to follow setModel, which gives the view a new selection model. The exchange takes the
  // line that showFinding left and resets it to 0, so it serves one load and the next file chosen
  // by hand opens at its start.
  connect(fileTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { showFile(index, std::exchange(showLineOnLoad_, 0)); });
  // Only the tab changes here, because making the file current has already asked for its preview.
  // A row without a file, such as a folder, stays in the tree.
  connect(fileTree, &QTreeView::activated, this, [this](const QModelIndex& index) {
    if (files_.fileAt(index)) tabs->setCurrentWidget(preview);
  });
  connect(findingsView, &QTableView::activated, this, &ProjectWindow::showFinding);
  connect(findingsView, &QTableView::clicked, this, &ProjectWindow::showFinding);
  connect(&scanner_, &Scanner::surveyed, this, &ProjectWindow::onSurveyed);
  connect(&scanner_, &Scanner::fileScanned, this, &ProjectWindow::onScanned);
  connect(&scanner_, &Scanner::finished, this, &ProjectWindow::onScanFinished);
  connect(&run_, &RunTask::progressed, this, &ProjectWindow::onProgress);
  connect(&run_, &RunTask::fileFinished, this, &ProjectWindow::onFileFinished);
  connect(&run_, &RunTask::failed, this,
          [this](const QString& line) { failuresList->addItem(line); });
  connect(&run_, &RunTask::finished, this, &ProjectWindow::onRunFinished);
  // The jump comes after showPreview because the line must be in the pane before it can be
  // reached. previewJump_ is used up by it, so a later load does not jump again.
  connect(&previewLoader_, &PreviewLoader::loaded, this, [this](const ShownPreview& shown) {
    preview->showPreview(previewTitle_, shown);
    if (previewJump_ > 0) preview->jumpToLine(std::exchange(previewJump_, 0));
  });
  connect(preview, &PreviewPane::filled, this, &ProjectWindow::previewShown);
  // previewShown is emitted here as well, so whoever waits for a load to end also hears of one
  // that failed.
  connect(&previewLoader_, &PreviewLoader::failed, this, [this](const QString& failure) {
    preview->showFailure(previewTitle_, failure);
    emit previewShown();
  });

  // Must come after makeButtons: checking a box fires toggled, which runs updateControls, and that
  // touches the three buttons.
  setOptions(loadProjectOptions(settings_));
  // Needed even after setOptions, since toggled fires only on a change; with both boxes still
  // unchecked nothing would have disabled the keep-columns box or the cancel button.
  updateControls();
  setKeyboardOrder();
}

// Tab goes through the controls as they are laid out: the folders, the map
// and the options on the left, the views on the right, then the buttons.
void ProjectWindow::setKeyboardOrder() {
  const QList<QWidget*> order{sourceEdit,    sourceBrowse,   targetEdit,       targetBrowse,
                              suffixTable,   addSuffix,      removeSuffix,     defaultSuffixes,
                              literalsBox,   allCommentsBox, keepColumnsBox,   pascalModeBox,
                              keepWizardBox, keepHeaderBox,  keepPatternsEdit, includeVcsBox,
                              tabs,          fileTree,       findingsView,     failuresList,
                              scanButton,    runButton,      cancelButton};
  // Links neighbours pair by pair: the first step puts sourceBrowse after sourceEdit. A new
  // control has to be entered in the list at its place on screen.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

ProjectWindow::~ProjectWindow() = default;

QWidget* ProjectWindow::makeFolderRows() {
  auto* rows = new QWidget(this);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* sourceLabel = named(new QLabel(tr("源文件夹"), rows), "sourceLabel");
  auto* targetLabel = named(new QLabel(tr("处理后文件夹"), rows), "targetLabel");
  styleAsHeading(sourceLabel);
  styleAsHeading(targetLabel);
  sourceEdit = named(new QLineEdit(rows), "sourceEdit");
  targetEdit = named(new QLineEdit(rows), "targetEdit");
  styleAsPath(sourceEdit);
  styleAsPath(targetEdit);
  targetEdit->setPlaceholderText(tr("新的或空的文件夹"));
  sourceBrowse = named(new QPushButton(tr("浏览"), rows), "sourceBrowse");
  targetBrowse = named(new QPushButton(tr("浏览"), rows), "targetBrowse");
  grid->addWidget(sourceLabel, 0, 0);
  grid->addWidget(sourceEdit, 0, 1);
  grid->addWidget(sourceBrowse, 0, 2);
  grid->addWidget(targetLabel, 1, 0);
  grid->addWidget(targetEdit, 1, 1);
  grid->addWidget(targetBrowse, 1, 2);
  // Both buttons share chooseFolder; the edit passed in decides which path is shown first and
  // replaced.
  connect(sourceBrowse, &QPushButton::clicked, this,
          [this] { chooseFolder(sourceEdit, tr("选择源文件夹")); });
  connect(targetBrowse, &QPushButton::clicked, this,
          [this] { chooseFolder(targetEdit, tr("选择处理后文件夹")); });
  return rows;
}

// Builds the left panel. It runs before makeButtons, so no box may be toggled here once the
// signals are connected: updateControls would reach for buttons that do not exist yet.
QWidget* ProjectWindow::makeOptions() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* map = new QGroupBox(tr("后缀与清除方式"), panel);
  auto* mapLayout = new QVBoxLayout(map);
  suffixTable = named(new QTableWidget(0, 2, map), "suffixTable");
  suffixTable->setHorizontalHeaderLabels({tr("后缀"), tr("处理")});
  suffixTable->horizontalHeader()->setStretchLastSection(true);
  suffixTable->verticalHeader()->hide();
  // Tab leaves the table; the arrows go through its cells, F2 edits a
  // suffix, Enter opens a row's remover.
  suffixTable->setTabKeyNavigation(false);
  mapLayout->addWidget(suffixTable);
  auto* mapButtons = new QHBoxLayout;
  addSuffix = named(new QPushButton(tr("添加"), map), "addSuffix");
  removeSuffix = named(new QPushButton(tr("删除"), map), "removeSuffix");
  defaultSuffixes = named(new QPushButton(tr("默认"), map), "defaultSuffixes");
  mapButtons->addWidget(addSuffix);
  mapButtons->addWidget(removeSuffix);
  mapButtons->addWidget(defaultSuffixes);
  mapLayout->addLayout(mapButtons);
  // The stretch gives spare height to the suffix table, not to the options below it.
  layout->addWidget(map, 1);

  auto* reading = new QGroupBox(tr("选项"), panel);
  auto* form = new QFormLayout(reading);
  literalsBox = named(new QCheckBox(tr("按语言识别引号内的文字"), reading), "literalsBox");
  allCommentsBox =
      named(new QCheckBox(tr("清除全部注解（Delphi 的 { } 与 (* *)）"), reading), "allCommentsBox");
  keepColumnsBox = named(new QCheckBox(tr("保持列位置"), reading), "keepColumnsBox");
  pascalModeBox = named(new QComboBox(reading), "pascalModeBox");
  // The entry's index is cast to PascalMode in options(), so the names must be added in the order
  // pascalModeNames gives and never be sorted.
  pascalModeBox->addItems(pascalModeNames());
  keepWizardBox = named(new QCheckBox(tr("保留配置向导注解"), reading), "keepWizardBox");
  keepHeaderBox = named(new QCheckBox(tr("保留版权许可文件头"), reading), "keepHeaderBox");
  keepPatternsEdit = named(new QPlainTextEdit(reading), "keepPatternsEdit");
  keepPatternsEdit->setPlaceholderText(tr("每行一个正则表达式（RE2）"));
  keepPatternsEdit->setMaximumHeight(60);
  keepPatternsEdit->setTabChangesFocus(true);  // a pattern never holds a typed tab
  keepPatternsState = named(new QLabel(reading), "keepPatternsState");
  wrapWithinWidth(keepPatternsState);
  includeVcsBox = named(new QCheckBox(tr("包括 .git、.svn、.hg 文件夹"), reading), "includeVcsBox");
  form->addRow(literalsBox);
  form->addRow(allCommentsBox);
  form->addRow(keepColumnsBox);
  form->addRow(tr("Pascal 模式"), pascalModeBox);
  form->addRow(keepWizardBox);
  form->addRow(keepHeaderBox);
  form->addRow(tr("保留匹配的注解"), keepPatternsEdit);
  form->addRow(keepPatternsState);
  form->addRow(includeVcsBox);
  layout->addWidget(reading);

  // Only the second column holds a combo box. For a suffix cell the cast gives null and nothing
  // happens here.
  connect(suffixTable, &QTableWidget::activated, this, [this](const QModelIndex& index) {
    if (auto* choice = qobject_cast<QComboBox*>(suffixTable->indexWidget(index))) {
      choice->setFocus();
      choice->showPopup();
    }
  });
  // The new row starts with an empty suffix and its editor open. If it is left empty, suffixRows
  // passes over it, so an abandoned row does no harm.
  connect(addSuffix, &QPushButton::clicked, this, [this] {
    addSuffixRow({QString(), Remover::Cpp});
    suffixTable->setCurrentCell(suffixTable->rowCount() - 1, 0);
    suffixTable->editItem(suffixTable->item(suffixTable->rowCount() - 1, 0));
  });
  // currentRow is -1 when no cell is current, and then there is nothing to remove.
  connect(removeSuffix, &QPushButton::clicked, this, [this] {
    if (suffixTable->currentRow() >= 0) suffixTable->removeRow(suffixTable->currentRow());
  });
  // Replaces the whole table, including rows the user added or changed; the saved settings follow
  // at the next remember().
  connect(defaultSuffixes, &QPushButton::clicked, this,
          [this] { setSuffixRows(ProjectOptions::defaultSuffixRows()); });
  // These two boxes decide together whether keeping columns can be chosen, so a change to either
  // one goes through updateControls.
  connect(literalsBox, &QCheckBox::toggled, this, &ProjectWindow::updateControls);
  connect(allCommentsBox, &QCheckBox::toggled, this, &ProjectWindow::updateControls);
  // Runs on every edit, so a pattern shows as faulty while it is still half typed.
  connect(keepPatternsEdit, &QPlainTextEdit::textChanged, this, &ProjectWindow::checkKeepPatterns);
  return panel;
}

QWidget* ProjectWindow::makeButtons() {
  auto* row = new QWidget(this);
  auto* layout = new QGridLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  scanButton = named(new QPushButton(tr("扫描"), row), "scanButton");
  runButton = named(new QPushButton(tr("清除项目注解"), row), "runButton");
  cancelButton = named(new QPushButton(tr("取消"), row), "cancelButton");
  progressBar = named(new QProgressBar(row), "progressBar");
  // The bar counts in thousandths, and both the scan and the run scale their progress to 0 to
  // 1000.
  progressBar->setRange(0, 1000);
  progressBar->setValue(0);
  progressBar->setTextVisible(true);
  // An empty format shows no text until a scan or a run sets its own.
  progressBar->setFormat(QString());
  summaryLabel = named(new QLabel(row), "summaryLabel");
  wrapWithinWidth(summaryLabel);
  summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(scanButton, 0, 0);
  layout->addWidget(runButton, 0, 1);
  layout->addWidget(cancelButton, 0, 2);
  layout->addWidget(progressBar, 0, 3);
  layout->setColumnStretch(3, 1);
  // Spans all four columns, below the buttons and the bar.
  layout->addWidget(summaryLabel, 1, 0, 1, 4);
  connect(scanButton, &QPushButton::clicked, this, &ProjectWindow::startScan);
  connect(runButton, &QPushButton::clicked, this, &ProjectWindow::startRun);
  connect(cancelButton, &QPushButton::clicked, this, &ProjectWindow::cancelWork);
  return row;
}

// Appends one row. The combo box lists the removers in the order of removers() and then the copy
// entry, and this order is what choiceOfRemover and removerOfChoice count on.
void ProjectWindow::addSuffixRow(const SuffixRow& row) {
  const int at = suffixTable->rowCount();
  suffixTable->insertRow(at);
  suffixTable->setItem(at, 0, new QTableWidgetItem(row.suffix));
  auto* choice = new QComboBox(suffixTable);
  for (const RemoverInfo& info : removers()) {
    choice->addItem(removerShownName(info.remover));
  }
  choice->addItem(removerShownName(std::nullopt));
  static_assert(kRemoverChoices == 4);
  choice->setCurrentIndex(choiceOfRemover(row.remover));
  choice->setFocusPolicy(Qt::ClickFocus);  // reached by the table's arrows, not by Tab
  // The table takes ownership of the box, so removing the row deletes it.
  suffixTable->setCellWidget(at, 1, choice);
}

void ProjectWindow::setSuffixRows(const QList<SuffixRow>& rows) {
  // Drops all rows together with their items and combo boxes before the new ones are added.
  suffixTable->setRowCount(0);
  for (const SuffixRow& row : rows) addSuffixRow(row);
}

// Reads the table from top to bottom. A suffix that appears twice gives two rows; whether that is
// allowed is left to the request's map.
QList<SuffixRow> ProjectWindow::suffixRows() const {
  QList<SuffixRow> rows;
  for (int i = 0; i < suffixTable->rowCount(); ++i) {
    const QTableWidgetItem* item = suffixTable->item(i, 0);
    const auto* choice = qobject_cast<QComboBox*>(suffixTable->cellWidget(i, 1));
    // Trimmed, so a suffix of blanks counts as empty and is skipped, and requestOf gets no empty
    // suffix from the table.
    const QString suffix = item ? item->text().trimmed() : QString();
    if (suffix.isEmpty()) continue;
    rows.push_back({suffix, removerOfChoice(choice ? choice->currentIndex() : 3)});
  }
  return rows;
}

// Collects what the controls hold without judging it; requestOf does that. The warn option has no
// control and keeps its default of true. A disabled keep-columns box still reports its check, so
// the choice is remembered.
ProjectOptions ProjectWindow::options() const {
  ProjectOptions options;
  options.source = bytesOfPath(sourceEdit->text());
  options.target = bytesOfPath(targetEdit->text());
  options.suffixes = suffixRows();
  options.literals = literalsBox->isChecked();
  options.allComments = allCommentsBox->isChecked();
  options.keepColumns = keepColumnsBox->isChecked();
  options.pascalMode = static_cast<PascalMode>(pascalModeBox->currentIndex());
  options.keepWizard = keepWizardBox->isChecked();
  options.keepHeader = keepHeaderBox->isChecked();
  // Blank lines stay in the list, and an empty box gives one empty row. patternsOf leaves them out
  // of a request.
  options.keepPatterns = keepPatternsEdit->toPlainText().split(QLatin1Char('\n'));
  options.includeVcs = includeVcsBox->isChecked();
  return options;
}

// The way back from options(). Setting the boxes fires their signals, so every control must exist
// before this is called.
void ProjectWindow::setOptions(const ProjectOptions& options) {
  sourceEdit->setText(pathOfBytes(options.source));
  targetEdit->setText(pathOfBytes(options.target));
  setSuffixRows(options.suffixes);
  literalsBox->setChecked(options.literals);
  allCommentsBox->setChecked(options.allComments);
  keepColumnsBox->setChecked(options.keepColumns);
  pascalModeBox->setCurrentIndex(static_cast<int>(options.pascalMode));
  keepWizardBox->setChecked(options.keepWizard);
  keepHeaderBox->setChecked(options.keepHeader);
  QStringList patterns = options.keepPatterns;
  // Blank lines between patterns are not restored: "a", "" and "b" come back as two lines.
  patterns.removeAll(QString());
  keepPatternsEdit->setPlainText(patterns.join(QLatin1Char('\n')));
  includeVcsBox->setChecked(options.includeVcs);
  checkKeepPatterns();
}

// Compiles row by row and stops at the first faulty one, so a second fault shows only after the
// first is mended. Blank rows pass but still count, so the number shown matches the line in the
// box: a blank row followed by "(" is reported as row 2.
void ProjectWindow::checkKeepPatterns() {
  const QStringList rows = keepPatternsEdit->toPlainText().split(QLatin1Char('\n'));
  for (int i = 0; i < rows.size(); ++i) {
    if (std::optional<QString> problem = patternProblem(rows[i])) {
      keepPatternsState->setText(tr("第 %1 行的规则有误：%2").arg(i + 1).arg(*problem));
      keepPatternsState->setToolTip(keepPatternsState->text());
      keepPatternsState->setStyleSheet(QStringLiteral("color: #b00000"));
      return;
    }
  }
  // Joined without a separator, the rows are empty only when no pattern was typed at all; then
  // neither praise nor fault is shown.
  keepPatternsState->setText(rows.join(QString()).isEmpty() ? QString() : tr("规则可用"));
  keepPatternsState->setToolTip(QString());
  keepPatternsState->setStyleSheet(QString());
}

// Derives the enabled states from the workers and the two boxes, and keeps no state of its own. It
// must therefore be called again after each start and each end of work. The scan button stays
// enabled during a scan; only a run blocks it.
void ProjectWindow::updateControls() {
  const bool busy = run_.running() || scanner_.running();
  keepColumnsBox->setEnabled(literalsBox->isChecked() || allCommentsBox->isChecked());
  scanButton->setEnabled(!run_.running());
  runButton->setEnabled(!run_.running());
  cancelButton->setEnabled(busy);
}

// Sets text, tool tip and colour together, so the red of an earlier problem does not stay on a
// later message.
void ProjectWindow::say(const QString& text, bool problem) {
  summaryLabel->setText(text);
  summaryLabel->setToolTip(text);
  summaryLabel->setStyleSheet(problem ? QStringLiteral("color: #b00000") : QString());
}

// An empty result means the user has already been told why, so callers simply return.
std::optional<tree::Request> ProjectWindow::requestOrSay(unsigned jobs) {
  std::variant<tree::Request, OptionsProblem> asked = requestOf(options(), jobs);
  if (const OptionsProblem* problem = std::get_if<OptionsProblem>(&asked)) {
    say(problem->text, true);
    return std::nullopt;
  }
  // The problem case has returned above, so the variant holds a Request here and std::get cannot
  // throw.
  tree::Request request = std::get<tree::Request>(std::move(asked));
  // requestOf knows nothing of fileSystem_. It is set here so that scan, preview and run all work
  // on the same one.
  request.fileSystem = fileSystem_;
  return request;
}

void ProjectWindow::chooseFolder(QLineEdit* edit, const QString& title) {
  // The dialog starts at the path now in the edit, and a cancelled dialog leaves that path
  // untouched.
  if (std::optional<QString> chosen = prompts_.chooseFolder(this, title, edit->text())) {
    edit->setText(*chosen);
  }
}

// The options are checked before anything is cleared, so a refused start saves nothing and leaves
// the former results in view. The file tree keeps its old content until onSurveyed replaces it.
void ProjectWindow::startScan() {
  std::optional<tree::Request> request = requestOrSay(jobs_);
  if (!request) return;
  remember();
  findings_.clear();
  preview->clear();
  scannedCount_ = 0;
  unreadCount_ = 0;
  progressBar->setValue(0);
  progressBar->setFormat(tr("扫描中"));
  // onScanFinished compares the summary with exactly this text to learn whether it may write its
  // own, so both places must use the same string.
  say(tr("扫描中……"), false);
  scanner_.start(*request, jobs_);
  // Comes after the start so that running() already counts the new scan and the cancel button is
  // enabled.
  updateControls();
}

// Arrives before the files' results and sets the list whose numbers onScanned uses. After a
// refusal the old tree stays, and the refusal text replaces the scanning text, which keeps
// onScanFinished from overwriting it.
void ProjectWindow::onSurveyed(const tree::Survey& survey) {
  if (!survey.refusal.empty()) {
    say(QString::fromStdString(survey.refusal), true);
    return;
  }
  files_.setSurvey(survey);
  fileTree->expandToDepth(0);
  fitNameColumn();
  // Cleared here and not at the start, then filled with the survey's own problems; files that
  // cannot be read are added after them by onScanned.
  failuresList->clear();
  for (const std::string& problem : survey.problems) {
    failuresList->addItem(QString::fromStdString(problem));
  }
}

void ProjectWindow::onScanned(size_t file, const ScanResult& result,
                              const std::vector<Warning>& warnings) {
  // A number outside the present list has no row to fill, and files_.file below needs a valid one.
  if (file >= files_.fileCount()) return;
  files_.setScanned(file, result);
  findings_.addFindings(file, files_.file(file), warnings);
  if (!result.failure.isEmpty()) {
    ++unreadCount_;
    failuresList->addItem(pathOfBytes(files_.file(file).shown()) + QStringLiteral(": ") +
                          result.failure);
  }
  // Unreadable files count too, so the bar can reach its end: with 3 of 8 files done it stands at
  // 1000 * 3 / 8 = 375.
  ++scannedCount_;
  progressBar->setValue(
      static_cast<int>(1000 * scannedCount_ / std::max<size_t>(1, files_.fileCount())));
  progressBar->setFormat(tr("扫描 %1/%2 个文件").arg(scannedCount_).arg(files_.fileCount()));
}

void ProjectWindow::onScanFinished(bool cancelled) {
  updateControls();
  fitNameColumn();
  // Writes the summary only while the label still shows the scanning text. A refusal, or a run
  // started in the meantime, has put its own message there, and that one has to stay.
  if (summaryLabel->text() == tr("扫描中……")) {
    size_t changing = 0;
    // The count comes from the tree model, which holds the results set by onScanned. After a
    // cancelled scan it covers the files reached so far.
    for (size_t i = 0; i < files_.fileCount(); ++i) {
      if (files_.data(files_.indexOfFile(i), FileTreeModel::ChangesCodeRole).toBool()) ++changing;
    }
    QString text = tr("扫描了 %1 个文件，其中 %2 个文件被默认清除方式改变了程序，共 %3 处警告")
                       .arg(scannedCount_)
                       .arg(changing)
                       .arg(findings_.rowCount());
    if (unreadCount_ > 0) text += tr("；%1 个文件无法读取（见“失败”）").arg(unreadCount_);
    if (cancelled) text += tr("；扫描已取消");
    // Unreadable files turn the summary red; a cancelled scan alone does not.
    say(text, unreadCount_ > 0);
  }
  emit scanFinished();
}

// Wide enough for the names, but never so wide that one long name pushes
// the other columns out of sight: a longer name is cut, whole in its tool tip.
void ProjectWindow::fitNameColumn() {
  fileTree->resizeColumnToContents(FileTreeModel::Name);
  // Half the view's width, but at least 120 pixels: a view of 600 allows 300, and one of 200
  // allows 120 instead of 100.
  const int most = std::max(120, fileTree->viewport()->width() / 2);
  if (fileTree->columnWidth(FileTreeModel::Name) > most) {
    fileTree->setColumnWidth(FileTreeModel::Name, most);
  }
}

// Loads the preview of one file, opened at the given line; 0 means from the start. The request is
// built from the controls as they are now, so a preview follows options changed since the scan.
// Faulty options show their reason in the summary and leave the preview as it was.
void ProjectWindow::showFile(const QModelIndex& index, size_t line) {
  const std::optional<size_t> file = files_.fileAt(index);
  if (!file) return;
  std::optional<tree::Request> request = requestOrSay(1);
  if (!request) return;
  const tree::SurveyedFile& shown = files_.file(*file);
  previewTitle_ = pathOfBytes(shown.shown()) + QStringLiteral("  (") +
                  removerShownName(shown.remover) + QLatin1Char(')');
  // Title and line are stored before the load, because the loaded and failed handlers read them
  // when the answer comes.
  previewJump_ = line;
  previewLoader_.load(*request, shown, line > 0 ? firstShownLineFor(line) : 0);
}

// Has three ways to reach a line. If its file is current and the line is in the stretch shown, it
// only jumps. If the file is current but the line lies elsewhere, it loads directly, since setting
// the same index again would not fire currentChanged. For another file it changes the tree's
// current index and lets that signal do the load.
void ProjectWindow::showFinding(const QModelIndex& index) {
  if (!index.isValid()) return;
  const Finding& finding = findings_.finding(index.row());
  const QModelIndex at = files_.indexOfFile(finding.file);
  tabs->setCurrentWidget(preview);
  if (fileTree->currentIndex() == at && preview->showsLine(finding.warning.line)) {
    preview->jumpToLine(finding.warning.line);
    return;
  }
  if (fileTree->currentIndex() == at) {  // another stretch of the same file
    showFile(at, finding.warning.line);
    return;
  }
  // Must be set before setCurrentIndex, which fires currentChanged during the call; the handler
  // then passes the line on to showFile.
  showLineOnLoad_ = finding.warning.line;
  fileTree->setCurrentIndex(at);  // loads the file's preview
}

// Works from the controls alone, so no scan is needed beforehand.
void ProjectWindow::startRun() {
  std::optional<tree::Request> request = requestOrSay(jobs_);
  if (!request) return;
  // Comes after the options are accepted, so a refused run does not stop a scan that is going on.
  scanner_.cancel();
  remember();
  // Removes the last run's outcomes but keeps the tree and its scan results.
  files_.clearOutcomes();
  failuresList->clear();
  progressBar->setValue(0);
  progressBar->setFormat(tr("清除中"));
  // Also replaces the scanning text, so the end of the cancelled scan does not write its summary
  // over this message.
  say(tr("清除中……"), false);
  run_.start(std::move(*request));
  updateControls();
}

// Asks both workers to stop without checking which one is busy. The controls are updated later,
// when onScanFinished or onRunFinished reports the end.
void ProjectWindow::cancelWork() {
  scanner_.cancel();
  run_.cancel();
}

void ProjectWindow::onProgress(size_t files, size_t totalFiles, uint64_t bytes,
                               uint64_t totalBytes) {
  // Goes by bytes, not files, so one large file moves the bar more than many small ones: 1 MB of 4
  // MB gives 250. With 0 bytes in total there is nothing to divide by, and the bar stays at 0
  // until the file counts match, then jumps to 1000.
  progressBar->setValue(totalBytes == 0 ? (files == totalFiles ? 1000 : 0)
                                        : static_cast<int>(1000.0 * static_cast<double>(bytes) /
                                                           static_cast<double>(totalBytes)));
  progressBar->setFormat(tr("%1/%2 个文件，%3/%4 MB")
                             .arg(files)
                             .arg(totalFiles)
                             .arg(megabytes(bytes), megabytes(totalBytes)));
}

// By path, not by number: the files scanned may be another list than the
// run's, when the folders or the map changed since the scan. Mostly the two
// are the same list, and the run's number finds the file at once.
void ProjectWindow::onFileFinished(size_t number, const QByteArray& path,
                                   tree::FileOutcome::Status status, const QString& failure) {
  const std::optional<size_t> found = files_.fileShownAs(path.toStdString(), number);
  // A file that the tree does not list has no row for its outcome, so it is passed over here.
  if (!found) return;
  const size_t file = *found;
  // The failure text is used only for a failed file; the other two states have fixed words.
  switch (status) {
    case tree::FileOutcome::Status::Written:
      files_.setOutcome(file, tr("已写入"));
      break;
    case tree::FileOutcome::Status::Failed:
      files_.setOutcome(file, tr("失败：%1").arg(failure));
      break;
    case tree::FileOutcome::Status::NotWritten:
      files_.setOutcome(file, tr("未写入"));
      break;
  }
}

// Shows the run's closing line, in red when the run was refused or ended with status 2.
void ProjectWindow::onRunFinished(const QString& line, int exitStatus, bool refused) {
  say(line, refused || exitStatus == 2);
  updateControls();
  // Emitted before the window may close, so listeners get the result while it is still open.
  emit runFinished(line, exitStatus);
  // Takes up the close that closeEvent put off; close() passes through closeEvent again, which
  // accepts it once the run no longer counts as running.
  if (closeAfterRun_) close();
}

// Called at the start of a scan, at the start of a run and on closing, so a change made in between
// is not yet stored.
void ProjectWindow::remember() { saveProjectOptions(settings_, options()); }

// A run is not cut off by closing: the event is ignored, and after a Yes the run is cancelled and
// the window closes from onRunFinished. A scan is cancelled without a question.
void ProjectWindow::closeEvent(QCloseEvent* event) {
  if (run_.running()) {
    event->ignore();
    // The user has already agreed to close, so further attempts wait quietly instead of asking
    // again.
    if (closeAfterRun_) return;
    if (prompts_.ask(this, windowTitle(), tr("正在清除。要取消并关闭窗口吗？"))) {
      // Set before the cancel, so that onRunFinished finds it however soon the run ends.
      closeAfterRun_ = true;
      run_.cancel();
    }
    return;
  }
  scanner_.cancel();
  // Saves the controls a last time, so choices made without a scan or a run are kept too.
  remember();
  event->accept();
}

}  // namespace mcuclean::project
