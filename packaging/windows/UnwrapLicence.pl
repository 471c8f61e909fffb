#!/usr/bin/perl
# Run by makensis (Installer.nsi) on LICENSE.txt for the installer's licence page. The file's lines
# are broken at 77 columns for a fixed-width font; the page's box, in Windows' proportional dialog
# font, would wrap such lines once more and leave a word or two alone on a line. Here each paragraph
# becomes one line, which the box wraps to its own width. Lines that stand on their own keep their
# break: centred titles, copyright lines, and the GPL's sample notices, whose lines are templates
# (a paragraph that begins with "<").
#   perl UnwrapLicence.pl LICENSE.txt OUT.txt
use strict;
use warnings;

die "usage: $0 LICENCE OUT\n" unless @ARGV == 2;
my ($from, $to) = @ARGV;

open(my $in, '<:raw', $from) or die "cannot read $from: $!\n";
my @lines = map { s/\s+$//r } <$in>;
close($in);

# Paragraphs are separated by blank lines.
my @paragraphs;
my @current;
for my $line (@lines, '') {
    if ($line eq '') {
        push @paragraphs, [@current] if @current;
        @current = ();
    } else {
        push @current, $line;
    }
}

sub standsAlone
{
    my ($line) = @_;
    return $line =~ /^ {8}/ || $line =~ /^\s*Copyright\b/;
}

my @out;
for my $paragraph (@paragraphs) {
    if ($paragraph->[0] =~ /^\s*</) {
        push @out, @$paragraph;
    } else {
        my $joined = '';
        for my $line (@$paragraph) {
            if (standsAlone($line)) {
                push @out, $joined if $joined ne '';
                push @out, $line;
                $joined = '';
            } elsif ($joined eq '') {
                $joined = $line;
            } else {
                $joined .= ' ' . ($line =~ s/^\s+//r);
            }
        }
        push @out, $joined if $joined ne '';
    }
    push @out, '';
}
pop @out;

open(my $out, '>:raw', $to) or die "cannot write $to: $!\n";
print $out join("\r\n", @out), "\r\n";
close($out) or die "cannot write $to: $!\n";
