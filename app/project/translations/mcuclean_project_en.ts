<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ProjectOptions</name>
    <message>
        <location filename="../project_options.cpp" line="55"/>
        <source>后缀“%1”不能用</source>
        <translation>The suffix “%1” cannot be used</translation>
    </message>
    <message>
        <location filename="../project_options.cpp" line="71"/>
        <source>保留规则有误：%1</source>
        <translation>A keep pattern is wrong: %1</translation>
    </message>
    <message>
        <location filename="../project_options.cpp" line="86"/>
        <source>复制</source>
        <translation>copy</translation>
    </message>
</context>
<context>
    <name>mcuclean::project::FileTreeModel</name>
    <message numerus="yes">
        <location filename="../file_tree_model.cpp" line="144"/>
        <source>默认的清除方式会改变编译器读到的程序：%n 处</source>
        <translation>
            <numerusform>The default removal changes what the compiler reads in %n place</numerusform>
            <numerusform>The default removal changes what the compiler reads in %n places</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../file_tree_model.cpp" line="177"/>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <location filename="../file_tree_model.cpp" line="179"/>
        <source>处理</source>
        <translation>Treatment</translation>
    </message>
    <message>
        <location filename="../file_tree_model.cpp" line="181"/>
        <source>清除注解</source>
        <translation>Comments removed</translation>
    </message>
    <message>
        <location filename="../file_tree_model.cpp" line="183"/>
        <source>节省字节</source>
        <translation>Bytes saved</translation>
    </message>
    <message>
        <location filename="../file_tree_model.cpp" line="185"/>
        <source>警告</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <location filename="../file_tree_model.cpp" line="187"/>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
</context>
<context>
    <name>mcuclean::project::FindingsModel</name>
    <message>
        <location filename="../findings_model.cpp" line="63"/>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <location filename="../findings_model.cpp" line="65"/>
        <source>行</source>
        <translation>Line</translation>
    </message>
    <message>
        <location filename="../findings_model.cpp" line="67"/>
        <source>列</source>
        <translation>Column</translation>
    </message>
    <message>
        <location filename="../findings_model.cpp" line="69"/>
        <source>警告</source>
        <translation>Warnings</translation>
    </message>
</context>
<context>
    <name>mcuclean::project::PreviewPane</name>
    <message>
        <location filename="../preview_pane.cpp" line="52"/>
        <source>自动识别编码</source>
        <translation>Detect encoding</translation>
    </message>
    <message>
        <location filename="../preview_pane.cpp" line="133"/>
        <source>第 %1 行第 %2 列：%3</source>
        <translation>Line %1, column %2: %3</translation>
    </message>
    <message>
        <location filename="../preview_pane.cpp"/>
        <source>（第 %1–%2 行，共 %3 行）</source>
        <translation> (lines %1–%2 of %3)</translation>
    </message>
</context>
<context>
    <name>mcuclean::project::ProjectWindow</name>
    <message>
        <location filename="../project_window.cpp" line="81"/>
        <location filename="../project_window.cpp" line="232"/>
        <source>清除项目注解</source>
        <translation>Clean project comments</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="99"/>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="100"/>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="101"/>
        <source>警告</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="102"/>
        <source>失败</source>
        <translation>Failures</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="138"/>
        <source>源文件夹</source>
        <translation>Source folder</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="139"/>
        <source>处理后文件夹</source>
        <translation>Target folder</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="146"/>
        <source>新的或空的文件夹</source>
        <translation>a new or empty folder</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="147"/>
        <location filename="../project_window.cpp" line="148"/>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="156"/>
        <source>选择源文件夹</source>
        <translation>Choose the source folder</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="158"/>
        <source>选择处理后文件夹</source>
        <translation>Choose the target folder</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="167"/>
        <source>后缀与清除方式</source>
        <translation>Suffixes and removers</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="170"/>
        <source>后缀</source>
        <translation>Suffix</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="170"/>
        <source>处理</source>
        <translation>Treatment</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="175"/>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="176"/>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="177"/>
        <source>默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="184"/>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="186"/>
        <source>按语言识别引号内的文字</source>
        <translation>Read quotes as the language does</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="187"/>
        <source>清除全部注解（Delphi 的 { } 与 (* *)）</source>
        <translation>Remove all comments (Delphi's { } and (* *))</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="189"/>
        <source>保持列位置</source>
        <translation>Keep columns</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="192"/>
        <source>保留配置向导注解</source>
        <translation>Keep Configuration Wizard annotations</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="193"/>
        <source>保留版权许可文件头</source>
        <translation>Keep the licence header</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="195"/>
        <source>每行一个正则表达式（RE2）</source>
        <translation>one regular expression (RE2) a line</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="199"/>
        <source>包括 .git、.svn、.hg 文件夹</source>
        <translation>Include .git, .svn and .hg folders</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="203"/>
        <source>Pascal 模式</source>
        <translation>Pascal mode</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="206"/>
        <source>保留匹配的注解</source>
        <translation>Keep comments matching</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="231"/>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="233"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="322"/>
        <source>第 %1 行的规则有误：%2</source>
        <translation>The pattern in line %1 is wrong: %2</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="327"/>
        <source>规则可用</source>
        <translation>Patterns are valid</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="367"/>
        <source>扫描中</source>
        <translation>Scanning</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="368"/>
        <location filename="../project_window.cpp" line="399"/>
        <source>扫描中……</source>
        <translation>Scanning…</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="394"/>
        <source>扫描 %1/%2 个文件</source>
        <translation>Scanned %1/%2 files</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="404"/>
        <source>扫描了 %1 个文件，其中 %2 个文件被默认清除方式改变了程序，共 %3 处警告</source>
        <translation>Scanned %1 files; the default removal changes the program of %2 of them, %3 warnings in all</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="408"/>
        <source>；扫描已取消</source>
        <translation>; the scan was cancelled</translation>
    </message>
    <message>
        <location filename="../project_window.cpp"/>
        <source>；%1 个文件无法读取（见“失败”）</source>
        <translation>; %1 files could not be read (see Failures)</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="449"/>
        <source>清除中</source>
        <translation>Cleaning</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="450"/>
        <source>清除中……</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="465"/>
        <source>%1/%2 个文件，%3/%4 MB</source>
        <translation>%1/%2 files, %3/%4 MB</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="476"/>
        <source>已写入</source>
        <translation>written</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="479"/>
        <source>失败：%1</source>
        <translation>failed: %1</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="482"/>
        <source>未写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <location filename="../project_window.cpp" line="500"/>
        <source>正在清除。要取消并关闭窗口吗？</source>
        <translation>A run is going on. Cancel it and close the window?</translation>
    </message>
</context>
</TS>
