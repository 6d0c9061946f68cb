# The Debian package, built by CPack from what `cmake --install` puts in place:
#   cpack -G DEB --config <build>/CPackConfig.cmake   (scripts/package does this)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME molan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "墨岚 (Molan) developers")
set(CPACK_PACKAGE_CONTACT "${MOLAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MOLAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps; the Chinese font the dialogs draw
# their texts with and Qt's Chinese texts of the file dialogs, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the package holds, in English and in Chinese.
if(TARGET molan-workbench)
  set(molan_contents "The package holds molan, which leads the user through the count in dialog
boxes; molan-cli, the same count on the command line for scripts and large
corpora; molan-workbench, a window where the table is explored, filtered,
charted and exported; the segmenter's model and a user guide in Chinese.")
  set(molan_contents_zh "软件包含对话框程序 molan、命令行工具 molan-cli、工作台 molan-workbench、
分词模型和中文使用帮助。")
else()
  set(molan_contents "The package holds molan, which leads the user through the count in dialog
boxes; molan-cli, the same count on the command line for scripts and large
corpora; the segmenter's model and a user guide in Chinese.")
  set(molan_contents_zh "软件包含对话框程序 molan、命令行工具 molan-cli、分词模型和中文使用帮助。")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "word frequencies of Chinese text, by part of speech
Molan (墨岚) counts the words of a Chinese plain text. The text, in GBK,
UTF-8, UTF-16 or GB 18030, is cut into words by a part-of-speech-tagging
Chinese segmenter; every (word, tag) pair is counted, ranked and given its
share of all counted tokens, optionally without the words of a stop-word
file, and the table is saved on request as an Excel workbook (.xls).
.
${molan_contents}
.
墨岚统计中文纯文本的词频：文本（GBK、UTF-8、UTF-16 或 GB 18030 编码）由带
词性标注的中文分词器切分成词语，统计每一个“词语＋词性”出现的次数，按次数
排序并给出占比，可去掉停用词文件中的词语，并可把结果保存为 Excel 工作簿
（.xls）。
${molan_contents_zh}")

include(CPack)
