<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>Station</name>
    <message>
        <source>QM5786 ステーション</source>
        <translation>QM5786 Station</translation>
    </message>
    <message>
        <source>ステーションの設定</source>
        <translation>Station settings</translation>
    </message>
    <message>
        <source>スロット数(&amp;N):</source>
        <translation>&amp;Number of slots:</translation>
    </message>
    <message>
        <source>スロット&amp;%1:</source>
        <translation>Slot &amp;%1:</translation>
    </message>
    <message>
        <source>スロット%1:</source>
        <translation>Slot %1:</translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>ジョブ</source>
        <translation>Job</translation>
    </message>
    <message>
        <source>ファイルを書き込む(&amp;W)</source>
        <translation>&amp;Write a file</translation>
    </message>
    <message>
        <source>MACアドレスを書き込む(&amp;M)</source>
        <translation>Write the &amp;MAC address</translation>
    </message>
    <message>
        <source>各ボードに台帳の次の空きMACアドレスを書き込みます。</source>
        <translation>Each board gets the ledger&apos;s next free MAC address.</translation>
    </message>
    <message>
        <source>ファイル(&amp;F):</source>
        <translation>&amp;File:</translation>
    </message>
    <message>
        <source>参照(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>書き込むファイル</source>
        <translation>File to write</translation>
    </message>
    <message>
        <source>プログラムファイル (*.bin *.hex *.mot *.s *.srec)</source>
        <translation>Program files (*.bin *.hex *.mot *.s *.srec)</translation>
    </message>
    <message>
        <source>すべてのファイル (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>回線</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>ビットレート(&amp;R):</source>
        <translation>Bit &amp;rate:</translation>
    </message>
    <message>
        <source>高速セットアップ(&amp;S)</source>
        <translation>Fast &amp;set-up</translation>
    </message>
    <message>
        <source>応答待ち秒数(&amp;T):</source>
        <translation>Answer &amp;timeout (seconds):</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>この設定は使えません:</source>
        <translation>These settings cannot be used:</translation>
    </message>
    <message>
        <source>ステーションファイルを読めません: %1</source>
        <translation>The station file cannot be read: %1</translation>
    </message>
    <message>
        <source>読めない行です: %1</source>
        <translation>A line that cannot be read: %1</translation>
    </message>
    <message>
        <source>スロットがありません。</source>
        <translation>There is no slot.</translation>
    </message>
    <message>
        <source>スロットは%1個までです。</source>
        <translation>There can be at most %1 slots.</translation>
    </message>
    <message>
        <source>スロット%1のポートがありません。</source>
        <translation>Slot %1 has no port.</translation>
    </message>
    <message>
        <source>スロット%1とスロット%2が同じポートです。</source>
        <translation>Slot %1 and slot %2 have the same port.</translation>
    </message>
    <message>
        <source>ジョブは write か mac です: %1</source>
        <translation>The job is write or mac: %1</translation>
    </message>
    <message>
        <source>書き込むファイルがありません。</source>
        <translation>There is no file to write.</translation>
    </message>
    <message>
        <source>ファイルが見つからないか読めません: %1</source>
        <translation>The file is missing or cannot be read: %1</translation>
    </message>
    <message>
        <source>ビットレートは 9600、19200、38400 のどれかです: %1</source>
        <translation>The bit rate is one of 9600, 19200, 38400: %1</translation>
    </message>
    <message>
        <source>高速セットアップは yes か no です: %1</source>
        <translation>Fast set-up is yes or no: %1</translation>
    </message>
    <message>
        <source>応答待ち秒数は0から%1までの整数です: %2</source>
        <translation>The answer timeout is a whole number from 0 to %1: %2</translation>
    </message>
</context>
</TS>
