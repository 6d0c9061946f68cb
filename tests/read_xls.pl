# Prints every cell of a legacy Excel workbook as Spreadsheet::ParseExcel reads it, in the
# same form as read_xls.py.
# Usage: perl read_xls.pl FILE
use strict;
use warnings;
use Spreadsheet::ParseExcel;

binmode STDOUT, ':encoding(UTF-8)';

sub escape {
    my ($text) = @_;
    $text =~ s/\\/\\\\/g;
    $text =~ s/\t/\\t/g;
    $text =~ s/\n/\\n/g;
    $text =~ s/\r/\\r/g;
    return $text;
}

my $book = Spreadsheet::ParseExcel->new->parse($ARGV[0])
  or die "cannot read $ARGV[0]\n";
for my $sheet ($book->worksheets) {
    print "sheet\t", escape($sheet->get_name), "\n";
    my ($row_min, $row_max) = $sheet->row_range;
    my ($col_min, $col_max) = $sheet->col_range;
    for my $row ($row_min .. $row_max) {
        for my $col ($col_min .. $col_max) {
            my $cell = $sheet->get_cell($row, $col) or next;
            my $type = $cell->type eq 'Numeric' ? 'number' : $cell->type eq 'Text' ? 'text' : 'other';
            my $value = $type eq 'text' ? $cell->value : $cell->unformatted;
            next if $type eq 'text' && $value eq '';
            # ParseExcel decodes UCS-2: join the surrogate pairs of UTF-16 back together.
            $value =~ s/([\x{D800}-\x{DBFF}])([\x{DC00}-\x{DFFF}])/
                chr(0x10000 + ((ord($1) - 0xD800) << 10) + ord($2) - 0xDC00)/ge;
            print "$row\t$col\t$type\t", escape($value), "\n";
        }
    }
}
