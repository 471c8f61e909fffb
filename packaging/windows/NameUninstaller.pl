#!/usr/bin/perl
# Run by makensis on the uninstaller it has just generated (Installer.nsi's !uninstfinalize): NSIS
# gives the uninstaller the installer's version resource, so Windows would show it as the
# installer (in its elevation prompt and task list). This rewrites the file description in place,
# to text of the same length so that the resource keeps its layout, and renews the uninstaller's
# integrity checksum (CRC-32 of everything after the first 512 bytes, stored in the last four).
#   perl NameUninstaller.pl UNINSTALLER "installer's description" "uninstaller's description"
use strict;
use warnings;
use Compress::Zlib qw(crc32);
use Encode qw(encode);

die "usage: $0 UNINSTALLER FROM TO\n" unless @ARGV == 3;
my ($path, $from, $to) = @ARGV;
die "the descriptions differ in length: '$from', '$to'\n" unless length($from) == length($to);

open(my $in, '<:raw', $path) or die "cannot read $path: $!\n";
my $bytes = do { local $/; <$in> };
close($in);

# The checksum as NSIS computes it: if that ever changes, stop here rather than write a file that
# refuses to run.
my $checksum = sub { crc32(substr($_[0], 512, length($_[0]) - 516)) };
die "$path: not the checksum layout this script knows\n" unless unpack('V', substr($bytes, -4)) == $checksum->($bytes);

# Version resources hold their strings in UTF-16LE, each followed by a zero character.
my $old = encode('UTF-16LE', "$from\0");
my $new = encode('UTF-16LE', "$to\0");
my $count = () = $bytes =~ /\Q$old\E/g;
die "expected the description '$from' once in $path, found it $count times\n" unless $count == 1;
$bytes =~ s/\Q$old\E/$new/;

substr($bytes, -4) = pack('V', $checksum->($bytes));

open(my $out, '>:raw', $path) or die "cannot write $path: $!\n";
print $out $bytes;
close($out) or die "cannot write $path: $!\n";
