package com.pelmora.web3d
{
	/** The player's texts; LocaleChinese and LocaleEnglish fill them in. */
	public class Locale
	{
		public var autoRotate:String;
		public var manualRotate:String;
		public var magnifier:String;
		public var music:String;
		public var fullScreen:String;
		public var about:String;
		public var speed:String;
		public var loading:String;
		public var loadingBigImages:String;
		public var noAnimation:String;
		public var dataLoadFailed:String;
		public var branches:String;

		public function Locale()
		{
		}
	}
}
