// Resource help: the listing of a command's options, compared byte for byte.
#include "zorresrc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the listing RES_help_print writes to stdout; its result of 1 is checked on every call.
std::string help_of(const char* name, const res_type* keys, const res_type* pos) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, RES_help_print(name, keys, pos));
    return testing::internal::GetCapturedStdout();
}

// Returns the single help line RES_help_item prints for one key, checking that it returns 1.
std::string item_of(res_type key) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, RES_help_item(key));
    return testing::internal::GetCapturedStdout();
}

// Every listing opens with this heading, the usage line and the -df and -na options, whether or
// not the key list names them.
const char* const kHeading =
    "zordef syntax (version:5.60.2-LINUX-X11)\n"
    "   zordef [options...]\n"
    "Keyed options...\n"
    " -df file    Resource/defaults file name\n"
    " -na name    Program name\n";

TEST(ResHelp, QueryCommandListing) {
    // Keyed options print in the order given, then the positional ones; a value word longer than
    // its column, as in "param[,...]", is followed by two spaces rather than padded.
    const res_type keys[] = {RES_help,  RES_batch,  RES_message,   RES_file_path,
                             RES_input, RES_output, RES_parameter, RES_null};
    const res_type pos[] = {RES_command, RES_null};
    EXPECT_EQ(std::string(kHeading) +
                  " -h          Print this help\n"
                  " -ba         Run program in batch mode\n"
                  " -me level   Message level to be displayed:\n"
                  "               none,print,error,warn,mess,out1,*out2,out3,out4,debug\n"
                  " -fp path    File path\n"
                  " -in type    Type of input\n"
                  " -ou type    Type of output\n"
                  " -pa param[,...]  Program parameters\n"
                  "Positional options...\n"
                  " command     Commands to be run\n",
              help_of("zordef", keys, pos));
}

// An empty list and a null list print the same: the heading and the positional heading with
// nothing under it.
TEST(ResHelp, EmptyAndMissingKeyLists) {
    const res_type none[] = {RES_null};
    const std::string expected = std::string(kHeading) + "Positional options...\n";
    EXPECT_EQ(expected, help_of("zordef", none, none));
    EXPECT_EQ(expected, help_of("zordef", nullptr, nullptr));
}

// A key without help text prints only its number on its own line, here 1, 75 and 14, in the place
// its help would take.
TEST(ResHelp, KeysWithoutHelpPrintTheirNumberInOrder) {
    const res_type keys[] = {RES_age, RES_table, RES_name, RES_null};
    const res_type pos[] = {RES_filename, RES_color_echo, RES_null};
    EXPECT_EQ(std::string(kHeading) +
                  "1\n"
                  " -ta         Prints a table\n"
                  "75\n"
                  "Positional options...\n"
                  " file        Input file name\n"
                  "14\n",
              help_of("zordef", keys, pos));
}

TEST(ResHelp, Items) {
    struct Case {
        res_type key;
        const char* text;
    };
    // Covers option texts wider than the column, help running over several lines, the three domain
    // keys sharing one body with "region" adding a line, RES_null printing 0, and the key one past
    // RES_sat_path printing 115.
    const Case cases[] = {
        {RES_map_file, " -mf file[,file]  Map database files\n"},  // longer than 10: not cut
        {RES_in_files, " -if type[,...]  Input data file type\n"},
        {RES_inputg, " -in type    Type of input\n"},
        {RES_current, " -cu [hour]  Use current data file\n"},
        {RES_color_pop, " -copp clr   Probablilty of precipitation color\n"},
        {RES_color_front, " -cofr hclr,lclr,cclr,wclr,oclr,tclr  Front colors\n"},
        {RES_window_num, " -wn         ZORLoop window number\n"},
        {RES_values, " val1 val2 ...  Input values:\n"},
        {RES_filenames, " file [file...]  Input file names\n"},
        {RES_object_param,
         " -oa smooth[,radinf,pass,conv,min]\n"
         "             Objective analysis parameters\n"},
        {RES_plot_domain,
         " -pd region or [proj],clat,clon[,nx,ny][,dx,dy]\n"
         "             Output plot domain\n"
         "               region=predefined region:\n"
         "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
         "               proj=projection, clat=central latitude, clon=central longitude,\n"
         "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"},
        {RES_grid_domain,
         " -gd region or [proj],clat,clon[,nx,ny][,dx,dy]\n"
         "             Grid domain\n"
         "               region=predefined region:\n"
         "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
         "               proj=projection, clat=central latitude, clon=central longitude,\n"
         "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"},
        {RES_region,
         " -re region or [proj],clat,clon[,nx,ny][,dx,dy]\n"
         "             Region to be used for plotting and gridding\n"
         "               region=predefined region:\n"
         "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
         "               proj=projection, clat=central latitude, clon=central longitude,\n"
         "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"
         "               us,ne,at,se,mw,sp,nw,sw,var\n"},
        {RES_null, "0\n"},
        {RES_sat_path, " -sp path    Satellite file path\n"},
        {static_cast<res_type>(RES_sat_path + 1), "115\n"},
    };
    for (const auto& c : cases) {
        // The key number in the trace identifies a failing case.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.text, item_of(c.key));
    }
}

TEST(ResHelp, ListingFollowsTheMessageLevelButNumbersDoNot) {
    // Saved and put back, so the level change cannot reach other tests.
    const M_type saved = MESS_get();
    MESS_set(0, 0);  // level none
    const res_type keys[] = {RES_help, RES_age, RES_null};
    const std::string out = help_of("zordef", keys, nullptr);
    MESS_set(0, saved);
    // With level none the help lines are held back, but the number printed for RES_age still
    // appears.
    EXPECT_EQ("1\n", out);
}

}  // namespace
