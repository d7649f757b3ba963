#!/usr/bin/env python3
"""Writes the workbooks the worksheet reader's tests read, with openpyxl (which
writes inline strings) and xlsxwriter (shared strings with rich text, formulas
with their values), and damages copies of them.

    write_xlsx.py <case> <out.xlsx>
    write_xlsx.py patch <in.xlsx> <out.xlsx> <part> <regex> <replacement>
    write_xlsx.py drop <in.xlsx> <out.xlsx> <part>

Every table has the column names in its first row: name, qty, big, price,
when; the selection and used-range cases put them at B2 with a stray value
outside the selection.
"""
import datetime
import re
import sys
import zipfile

ROWS = [
    ("  alpha  ", 1, 9007199254740993, 1.5, datetime.datetime(2024, 2, 29, 13, 14, 15)),
    ("beta", -2.75, 42, 1e300, datetime.date(1999, 12, 31)),
    ("gamma", 3, -5, 0.1, datetime.datetime(1900, 3, 1)),
]
HEADER = ["name", "qty", "big", "price", "when"]


def table(ws, origin_row=1, origin_col=1, header=HEADER):
    for col, title in enumerate(header):
        ws.cell(origin_row, origin_col + col, title)
    for row, values in enumerate(ROWS, start=1):
        for col, value in enumerate(values):
            ws.cell(origin_row + row, origin_col + col, value)


def openpyxl_case(case, out):
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904

    wb = openpyxl.Workbook()
    ws = wb.active
    if case == "selection":
        table(ws, 2, 2)
        ws.cell(9, 2, "outside below")
        ws.cell(2, 9, "outside right")
        ws.sheet_view.selection[0].activeCell = "B2"
        ws.sheet_view.selection[0].sqref = "B2:F5"
    elif case == "frozen_selection":
        # Frozen panes: each pane keeps a selection; the active pane's counts.
        table(ws, 2, 2)
        ws.cell(9, 2, "outside below")
        ws.freeze_panes = "C3"
        for selection in ws.sheet_view.selection:
            active = selection.pane == ws.sheet_view.pane.activePane
            selection.sqref = "B2:F5" if active else "A1:J20"
    elif case == "one_cell_selection":
        table(ws, 2, 2)
        ws.sheet_view.selection[0].activeCell = "D4"
        ws.sheet_view.selection[0].sqref = "D4"
    elif case == "header_case":
        table(ws, header=["NAME", "Qty", " bIG ", "Price", "WHEN"])
    elif case == "unknown_header":
        table(ws, header=["name", "bogus", 17, "price", "when"])
    elif case == "no_header":
        table(ws, header=["a", "b", "c", "d", "e"])
    elif case == "date1904":
        wb.epoch = CALENDAR_MAC_1904
        table(ws)
    elif case == "gaps":
        # A blank row inside the table and blank rows after it.
        table(ws)
        ws.insert_rows(3)
        ws.cell(20, 6, "unmatched column far below")
    elif case == "second_sheet_active":
        ws.title = "first"
        ws.cell(1, 1, "name")
        ws.cell(2, 1, "from the first sheet")
        second = wb.create_sheet("second")
        table(second)
        wb.active = 1
    elif case == "formats":
        # Numbers under date formats (built-in and custom) and under formats
        # that only look like dates.
        ws.append(["when", "price"])
        for value, fmt in [(45000.5, "mm-dd-yy"), (59, "yyyy-mm-dd"), (60, "yyyy-mm-dd"), (61, "yyyy-mm-dd"),
                           (0.75, "h:mm"), (3, '0 "days"'), (4, "[Red]0.00")]:
            ws.append([value, value])
            ws.cell(ws.max_row, 1).number_format = fmt
            ws.cell(ws.max_row, 2).number_format = fmt
    else:
        raise SystemExit("unknown case " + case)
    wb.save(out)


def shared_case(out):
    import xlsxwriter

    wb = xlsxwriter.Workbook(out)
    ws = wb.add_worksheet()
    stamp = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    bold = wb.add_format({"bold": True})
    ws.write_row(0, 0, HEADER + ["flag", "err"])
    ws.write_rich_string(1, 0, bold, "ri", "ch ", bold, "text")
    ws.write_formula(1, 1, "=2*3", None, 6)
    ws.write_formula(1, 2, '="formula text"', None, "formula text")
    ws.write_number(1, 3, 2.5)
    ws.write_datetime(1, 4, datetime.datetime(2030, 1, 2, 3, 4, 5), stamp)
    ws.write_boolean(1, 5, True)
    ws.write_formula(1, 6, "=1/0", None, "#DIV/0!")
    wb.close()


def rewrite(source, out, part, change):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == part:
                data = change(data)
                if data is None:
                    continue
            zout.writestr(item, data)


def main(argv):
    if argv[1] == "patch":
        _, _, source, out, part, pattern, replacement = argv
        rewrite(source, out, part, lambda data: re.sub(pattern.encode(), replacement.encode(), data, count=1))
    elif argv[1] == "drop":
        _, _, source, out, part = argv
        rewrite(source, out, part, lambda data: None)
    elif argv[1] == "shared":
        shared_case(argv[2])
    else:
        openpyxl_case(argv[1], argv[2])


if __name__ == "__main__":
    main(sys.argv)
