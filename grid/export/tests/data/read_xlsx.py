# Reads an .xlsx workbook with openpyxl and prints what the export tests
# compare, one record a line, each field "x" and the hexadecimal digits of
# its UTF-8 bytes, fields separated by blanks:
#   sheet <name> <rows> <columns>
#   width <sheet> <column letter> <width>
#   cell <sheet> <row> <column> <kind> <value> <number format> <alignment> <fill>
# kind is openpyxl's data type (n number, s string, d date-time, f formula);
# a date-time value is printed as "YYYY-MM-DD HH:MM:SS.ffffff"; the fill is the
# RGB of a solid fill, empty otherwise. Exit status 3 when openpyxl is missing.
# Strings are decoded as a spreadsheet program decodes them: "_xHHHH_" is the
# character U+HHHH (openpyxl leaves it in inline strings).
import datetime
import re
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)


def field(text):
    return "x" + str(text).encode("utf-8").hex()


ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def show(value):
    if isinstance(value, str):
        return ESCAPE.sub(lambda match: chr(int(match.group(1), 16)), value)
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%d %H:%M:%S.%f")
    if isinstance(value, datetime.time):
        return value.strftime("%H:%M:%S.%f")
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    for sheet in book.worksheets:
        print(" ".join(field(x) for x in ("sheet", sheet.title, sheet.max_row, sheet.max_column)))
        for letter, dimension in sheet.column_dimensions.items():
            if dimension.width:
                print(" ".join(field(x) for x in ("width", sheet.title, letter, dimension.width)))
        for row in sheet.iter_rows():
            for cell in row:
                fill = ""
                if cell.fill is not None and cell.fill.fill_type == "solid":
                    fill = str(cell.fill.fgColor.rgb)[-6:]
                if cell.value is None and not fill:
                    continue
                print(" ".join(field(x) for x in ("cell", sheet.title, cell.row, cell.column, cell.data_type,
                                                  "" if cell.value is None else show(cell.value),
                                                  cell.number_format, cell.alignment.horizontal or "", fill)))


main()
