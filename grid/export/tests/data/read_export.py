#!/usr/bin/env python3
"""Reads an export back with Python's own parsers and prints its table: one
line per row (the column names first), cells separated by blanks, each cell
"N" for NULL or "x" and the hexadecimal digits of its UTF-8 bytes.

    read_export.py csv FILE [DELIMITER]   rows of the csv module; no NULLs
    read_export.py html FILE              th and td texts; a cell holding
                                          only U+00A0 (&nbsp;) is NULL
    read_export.py xml FILE               element rows (a child's `name`
                                          attribute is its column name, and
                                          null="true" marks NULL) or
                                          attribute rows
"""
import csv
import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser


def cell(value):
    return "N" if value is None else "x" + value.encode("utf-8").hex()


def read_csv(path, delimiter):
    with open(path, newline="", encoding="utf-8-sig") as handle:
        return [list(row) for row in csv.reader(handle, delimiter=delimiter, strict=True)]


class TableReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.current = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.current = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.current is not None:
            self.rows[-1].append(None if self.current == "\xa0" else self.current)
            self.current = None

    def handle_data(self, data):
        if self.current is not None:
            self.current += data


def read_html(path):
    reader = TableReader()
    with open(path, encoding="utf-8-sig", newline="") as handle:
        reader.feed(handle.read())
    reader.close()
    return reader.rows


def read_xml(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != "DATASET":
        raise SystemExit("root is " + root.tag)
    rows = []
    names = None
    for table in root:
        if len(table) == 0 and table.attrib:
            row_names = list(table.attrib.keys())
            values = list(table.attrib.values())
        else:
            row_names = [child.get("name", child.tag) for child in table]
            values = [None if child.get("null") == "true" else child.text or "" for child in table]
        if names is None:
            names = row_names
            rows.append(names)
        rows.append(values)
    return rows


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "csv":
        delimiter = sys.argv[3] if len(sys.argv) > 3 else ","
        rows = read_csv(path, "\t" if delimiter == "tab" else delimiter)
    elif kind == "html":
        rows = read_html(path)
    elif kind == "xml":
        rows = read_xml(path)
    else:
        raise SystemExit("unknown kind " + kind)
    out = sys.stdout
    for row in rows:
        out.write(" ".join(cell(value) for value in row) + "\n")


if __name__ == "__main__":
    main()
