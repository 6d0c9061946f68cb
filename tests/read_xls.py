"""Prints every cell of a legacy Excel workbook as xlrd reads it.

Usage: /usr/bin/python3 read_xls.py FILE
Output: "sheet<TAB>name" for each worksheet, then "row<TAB>column<TAB>type<TAB>value" for
each cell that is not empty, type "text" or "number"; in texts, backslash, tab, line feed
and carriage return are written \\\\, \\t, \\n and \\r; numbers in full as integers when whole.
"""
import sys

import xlrd


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def main():
    book = xlrd.open_workbook(sys.argv[1])
    out = []
    for sheet in book.sheets():
        out.append(f"sheet\t{escape(sheet.name)}")
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    out.append(f"{row}\t{col}\ttext\t{escape(cell.value)}")
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    value = cell.value
                    shown = str(int(value)) if value == int(value) else repr(value)
                    out.append(f"{row}\t{col}\tnumber\t{shown}")
                elif cell.ctype != xlrd.XL_CELL_EMPTY:
                    out.append(f"{row}\t{col}\tother\t{cell.value!r}")
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8", "surrogatepass"))


main()
