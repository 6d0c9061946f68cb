"""Prints every cell of an .xlsx workbook as openpyxl reads it, with its look.

Usage: /usr/bin/python3 read_xlsx.py FILE
Output, for each worksheet: "sheet<TAB>name<TAB>frozen at<TAB>cell", then
"width<TAB>column<TAB>width" for each column given a width, then
"row<TAB>column<TAB>type<TAB>value[<TAB>bold][<TAB>number format]" for each cell that is not
empty, type "text", "number" or "formula"; in texts, backslash, tab, line feed and carriage
return are written \\\\, \\t, \\n and \\r; numbers as Python's repr, whole ones as integers.

openpyxl leaves the escapes "_xHHHH_" of the format's strings (ECMA-376 Part 1, 22.9.2.19)
as they are, in shared strings but for dropping "x005F_"; this script reads them as Excel
and LibreOffice do, "_x005F_" included.
"""
import re
import sys

import openpyxl
import openpyxl.reader.excel
from openpyxl.cell.text import Text
from openpyxl.xml.constants import SHEET_MAIN_NS
from openpyxl.xml.functions import iterparse
from openpyxl.utils import column_index_from_string


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def read_string_table(xml_source):
    """The shared strings as they stand in the file, escapes included."""
    strings = []
    for _, node in iterparse(xml_source):
        if node.tag == "{%s}si" % SHEET_MAIN_NS:
            strings.append(Text.from_tree(node).content)
            node.clear()
    return strings


def unescape(text):
    return re.sub("_x([0-9A-Fa-f]{4})_", lambda match: chr(int(match[1], 16)), text)


def main():
    openpyxl.reader.excel.read_string_table = read_string_table
    book = openpyxl.load_workbook(sys.argv[1])
    out = []
    for sheet in book.worksheets:
        out.append(f"sheet\t{escape(sheet.title)}\tfrozen at\t{sheet.freeze_panes}")
        for letter, dimension in sorted(sheet.column_dimensions.items(),
                                        key=lambda item: column_index_from_string(item[0])):
            if dimension.customWidth:
                out.append(f"width\t{column_index_from_string(letter) - 1}\t{dimension.width:g}")
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                if cell.data_type == "f":
                    kind, shown = "formula", escape(str(cell.value))
                elif isinstance(cell.value, str):
                    kind, shown = "text", escape(unescape(cell.value))
                else:
                    value = cell.value
                    kind = "number"
                    shown = str(int(value)) if value == int(value) else repr(value)
                line = f"{cell.row - 1}\t{cell.column - 1}\t{kind}\t{shown}"
                if cell.font.b:
                    line += "\tbold"
                if cell.number_format != "General":
                    line += f"\t{cell.number_format}"
                out.append(line)
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8", "surrogatepass"))


main()
