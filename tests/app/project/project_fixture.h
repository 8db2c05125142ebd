// Source trees for the project window's tests: a fresh temporary folder per
// test, files written as bytes, and the tree form's run as the command line
// makes it.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "project_options.h"
#include "tree.h"

namespace mcuclean::testing {

// A fresh temporary folder with "src" in it; with `project`, both lie in a
// folder of that name inside the temporary one, so that paths relative to
// the temporary folder are the same at every run (see base()).
class SourceTree {
 public:
  explicit SourceTree(const QString& project = {}) : project_(project) {
    QDir().mkpath(path(QStringLiteral("src")));
  }

  // The temporary folder itself.
  QString base() const { return dir_.path(); }
  QString source() const { return path(QStringLiteral("src")); }
  QString path(const QString& name) const {
    return dir_.path() + u'/' + (project_.isEmpty() ? name : project_ + u'/' + name);
  }

  void file(const QString& relative, const QByteArray& bytes) const {
    const QString at = source() + u'/' + relative;
    QDir().mkpath(QFileInfo(at).path());
    QFile out(at);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
  }

  project::ProjectOptions options(const QString& target) const {
    project::ProjectOptions options;
    options.source = QFile::encodeName(source()).toStdString();
    options.target = QFile::encodeName(path(target)).toStdString();
    return options;
  }

 private:
  QTemporaryDir dir_;
  QString project_;
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(out.write(bytes), bytes.size());
}

// Every file below `root` by relative path, with its bytes ("<link> TEXT" for
// a link, "<folder>" for a folder).
inline QMap<QString, QByteArray> treeContents(const QString& root) {
  QMap<QString, QByteArray> contents;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString at = it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = QDir(root).relativeFilePath(at);
    if (info.isSymLink()) {
      // The link's own text, not where it leads from here.
      contents[relative] =
          "<link> " +
          QByteArray::fromStdString(
              std::filesystem::read_symlink(QFile::encodeName(at).toStdString()).string());
    } else if (info.isDir()) {
      contents[relative] = "<folder>";
    } else {
      QFile file(at);
      contents[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
    }
  }
  return contents;
}

// mcuclean-cli --tree with `flags`; its exit status, standard error in `err`.
inline int cliTree(const QStringList& flags, const QString& source, const QString& target,
                   QByteArray* err = nullptr) {
  QProcess cli;
  cli.setProgram(QStringLiteral(MCUCLEAN_CLI));
  cli.setArguments(QStringList{QStringLiteral("--tree")} + flags + QStringList{source, target});
  cli.start();
  cli.waitForFinished(600000);
  if (err) *err = cli.readAllStandardError();
  return cli.exitCode();
}

}  // namespace mcuclean::testing
